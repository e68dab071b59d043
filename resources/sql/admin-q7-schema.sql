/*
 * Administrator database of the ERP: the registered company databases,
 * the ERP users and which user has access to which database.  The wizard
 * only reads it, to find the users of its own database when it updates the
 * users' series preferences.
 *
 * SQL dialect 1, default character set NONE.  make-demo-db puts the
 * CREATE DATABASE statement in front of this file.
 */

CREATE TABLE USUARIOS (
  IDUSUARIOS                 INTEGER NOT NULL,
  NOMBRE                     VARCHAR(64) NOT NULL,
  CONSTRAINT PK_USUARIOS PRIMARY KEY (IDUSUARIOS)
);

/* RUTA is the database path as the ERP opens it (server:path or a local
   path). */
CREATE TABLE BASESDEDATOS (
  IDBASESDEDATOS             INTEGER NOT NULL,
  RUTA                       VARCHAR(1024) NOT NULL,
  NOMBRE                     VARCHAR(64),
  CONSTRAINT PK_BASESDEDATOS PRIMARY KEY (IDBASESDEDATOS)
);

/* USUARIO is a USUARIOS.IDUSUARIOS, BASEDEDATOS a
   BASESDEDATOS.IDBASESDEDATOS. */
CREATE TABLE USUARIOSACCESO (
  USUARIO                    INTEGER NOT NULL,
  BASEDEDATOS                INTEGER NOT NULL,
  CONSTRAINT PK_USUARIOSACCESO PRIMARY KEY (USUARIO, BASEDEDATOS)
);

COMMIT;
