/*
 * Administrator database of the accounting product (Zubal4 SQL):
 * its users, the accounting companies, their fiscal years and which user
 * may use which company and year.  The wizard only reads it, to offer the
 * companies and years of the accounting link.
 *
 * SQL dialect 1, default character set NONE.  make-demo-db puts the
 * CREATE DATABASE statement in front of this file.
 */

CREATE TABLE USUARIOS (
  IDUSUARIOS_USU             INTEGER NOT NULL,
  USUARIO_USU                VARCHAR(64) NOT NULL,
  CLAVE_USU                  VARCHAR(10) NOT NULL,
  RECORDARCLAVE_USU          SMALLINT NOT NULL,
  CONSTRAINT PK_USUARIOS PRIMARY KEY (IDUSUARIOS_USU)
);

/* One row per user, company and fiscal year the user may open. */
CREATE TABLE USUARIOSACCESO (
  ID_USUARIO_USUA            INTEGER NOT NULL,
  ID_EMPRESA_USUA            INTEGER NOT NULL,
  ID_EJERCICIO_USUA          INTEGER NOT NULL,
  CONSTRAINT PK_USUARIOSACCESO PRIMARY KEY (ID_USUARIO_USUA, ID_EMPRESA_USUA, ID_EJERCICIO_USUA)
);

CREATE TABLE EMPRESAS (
  IDEMPRESAS                 INTEGER NOT NULL,
  CODIGO                     VARCHAR(4) NOT NULL,
  NOMBRE                     VARCHAR(64) NOT NULL,
  EJERCICIOACTIVO            INTEGER,
  CONSTRAINT PK_EMPRESAS PRIMARY KEY (IDEMPRESAS)
);

/* Fiscal years of each accounting company; EJERCICIO is the year as text. */
CREATE TABLE EJERCICIOS (
  IDEJERCICIOS               INTEGER NOT NULL,
  ID_EMPRESAS                INTEGER NOT NULL,
  NOMBRE                     VARCHAR(64) NOT NULL,
  RUTA                       VARCHAR(1024) NOT NULL,
  EJERCICIO                  VARCHAR(4) NOT NULL,
  FECHAALTA                  TIMESTAMP NOT NULL,
  FECHAMODIFICACION          TIMESTAMP,
  FECHAINICIO                TIMESTAMP NOT NULL,
  FECHAFINAL                 TIMESTAMP NOT NULL,
  MESAPERTURA                SMALLINT,
  CONSTRAINT PK_EJERCICIOS PRIMARY KEY (IDEJERCICIOS)
);

COMMIT;
