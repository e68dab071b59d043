// The one place where the program shows plain message boxes and asks Yes/No
// questions, so that tests can answer them and read what was shown.
#pragma once

#include <QString>

#include <functional>

namespace zk {

enum class MessageKind { Information, Error, Question };

/// Shows a plain modal message box with an OK button.
void showMessage(const QString& text);
/// The standard error box for an error nobody handled: the error's own text.
void showError(const QString& text);
/// A question with Yes and No; true only for Yes.
bool askYesNo(const QString& text);

/// While alive, messages go to the handler instead of a window (tests, batch runs).
/// The handler returns true for Yes; its answer is ignored for other kinds.
class MessageInterceptor {
public:
    using Handler = std::function<bool(MessageKind, const QString&)>;
    explicit MessageInterceptor(Handler handler);
    ~MessageInterceptor();
    MessageInterceptor(const MessageInterceptor&) = delete;
    MessageInterceptor& operator=(const MessageInterceptor&) = delete;

private:
    Handler m_previous;
};

} // namespace zk
