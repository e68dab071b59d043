// Messages the program shows while a test runs, recorded instead of shown.
#pragma once

#include "components/Dialogs.h"

#include <QStringList>

#include <vector>

namespace testing_support {

/// Records every message shown while alive and answers questions with a fixed reply.
struct Messages {
    explicit Messages(bool answer = true)
        : interceptor([this, answer](zk::MessageKind kind, const QString& text) {
              shown.append(text);
              kinds.push_back(kind);
              return answer;
          }) {}
    QStringList shown;
    std::vector<zk::MessageKind> kinds;
    zk::MessageInterceptor interceptor;
};

} // namespace testing_support
