// How the floors below the dialogs show what the design has them show themselves: the
// datasets an error of their open-time hooks, after which the open goes on, and the
// question before a confirmed commit; the year's opening its refusals and notices. None
// of them opens a window: the program installs a presenter (message boxes) at start-up.
// Without one an error goes on to the caller, a notice goes to the log and a question
// counts as agreed, as when no question text is set.
#pragma once

#include <QString>

#include <functional>

namespace zk {

struct ErrorPresenter {
    /// Shows an error's text; the operation then goes on.
    std::function<void(const QString& text)> show;
    /// Asks a Yes/No question; true only for Yes.
    std::function<bool(const QString& question)> ask;
};

/// Installs the presenter the datasets use from now on; returns the one it replaces.
ErrorPresenter installErrorPresenter(ErrorPresenter presenter);

/// Called while an error is being handled: shows `text` through the installed presenter,
/// or, without one, throws the error being handled again.
void presentError(const QString& text);
/// Tells the user something the run's logic has to say (a refusal, what a repair did):
/// through the installed presenter, or, without one, to the log.
void presentMessage(const QString& text);
/// Asks through the installed presenter; true without one.
bool presentQuestion(const QString& question);

/// Installs a presenter for its own lifetime and puts the previous one back.
class ScopedErrorPresenter {
public:
    explicit ScopedErrorPresenter(ErrorPresenter presenter) : m_previous(installErrorPresenter(std::move(presenter))) {}
    ~ScopedErrorPresenter() { installErrorPresenter(std::move(m_previous)); }
    ScopedErrorPresenter(const ScopedErrorPresenter&) = delete;
    ScopedErrorPresenter& operator=(const ScopedErrorPresenter&) = delete;

private:
    ErrorPresenter m_previous;
};

} // namespace zk
