#include "db/FbApi.h"

#include <QString>

#include <vector>

extern "C" void fb_sqlstate(char*, const ISC_STATUS*);

namespace db::fb {

Firebird::IMaster* master() {
    static Firebird::IMaster* instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util() { return master()->getUtilInterface(); }

Firebird::IProvider* provider() {
    // The dispatcher picks the embedded engine for a local path and the remote
    // provider for "server:path"; one reference lives for the whole process.
    static Firebird::IProvider* instance = master()->getDispatcher();
    return instance;
}

void raise(Firebird::IStatus* status) {
    std::vector<char> buffer(4096);
    util()->formatStatus(buffer.data(), unsigned(buffer.size() - 1), status);
    const QString text = QString::fromLocal8Bit(buffer.data()).trimmed();
    const intptr_t* errors = status->getErrors();
    long code = (errors && errors[0] == isc_arg_gds) ? long(errors[1]) : 0;
    char sqlState[6] = {};
    if (errors)
        fb_sqlstate(sqlState, reinterpret_cast<const ISC_STATUS*>(errors));
    throw Error(text, code, QString::fromLatin1(sqlState));
}

} // namespace db::fb
