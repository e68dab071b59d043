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

ServerStatus serverStatus(const intptr_t* vector) {
    ServerStatus status;
    if (!vector)
        return status;
    // Each entry is a kind followed by its value; a counted string takes two values.
    for (const intptr_t* p = vector; *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        switch (kind) {
        case isc_arg_gds: status.codes.push_back(long(*p++)); break;
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state: {
            const char* text = reinterpret_cast<const char*>(*p++);
            if (kind == isc_arg_string)
                status.arguments.append(QString::fromLocal8Bit(text ? text : ""));
            break;
        }
        case isc_arg_cstring: {
            const auto length = qsizetype(*p++);
            const char* text = reinterpret_cast<const char*>(*p++);
            status.arguments.append(QString::fromLocal8Bit(text ? text : "", text ? length : 0));
            break;
        }
        case isc_arg_unix: status.unixError = long(*p++); break;
        case isc_arg_win32: status.windowsError = long(*p++); break;
        default: ++p; break;  // a number, a warning mark, another system's code
        }
    }
    return status;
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
    throw Error(text, code, QString::fromLatin1(sqlState), serverStatus(errors));
}

} // namespace db::fb
