#include "components/data/ErrorPresenter.h"

#include <QtGlobal>

#include <exception>
#include <utility>

namespace zk {
namespace {

ErrorPresenter& installed() {
    static ErrorPresenter presenter;
    return presenter;
}

} // namespace

ErrorPresenter installErrorPresenter(ErrorPresenter presenter) { return std::exchange(installed(), std::move(presenter)); }

void presentError(const QString& text) {
    if (installed().show) {
        installed().show(text);
        return;
    }
    // Nobody to show it to: the caller gets the error itself, never a silent loss.
    if (std::exception_ptr current = std::current_exception())
        std::rethrow_exception(current);
}

void presentMessage(const QString& text) {
    if (installed().show)
        installed().show(text);
    else
        qWarning("%s", qPrintable(text));
}

bool presentQuestion(const QString& question) { return installed().ask ? installed().ask(question) : true; }

} // namespace zk
