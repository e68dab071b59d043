#include "components/StorableText.h"

#include "components/Dialogs.h"
#include "db/Win1252.h"

#include <QLineEdit>
#include <QValidator>

namespace zk {
namespace {

/// Set on an edit while its refusal message waits to be shown.
constexpr const char* kRefusalPending = "zkRefusalPending";

/// Shows the refusal once the current event has been handled: the line edit is in the
/// middle of undoing the change when it asks its validator, and a window opened there
/// would show the refused text behind it.
void tellRefused(QLineEdit* edit, const QString& character) {
    // One message for one refused change, although the edit may ask more than once.
    if (edit->property(kRefusalPending).toBool())
        return;
    edit->setProperty(kRefusalPending, true);
    const QString message = db::unstorableCharacterMessage(character);
    // Dropped with the edit, should it go away first.
    QMetaObject::invokeMethod(
        edit,
        [edit, message] {
            edit->setProperty(kRefusalPending, false);
            showMessage(message);
        },
        Qt::QueuedConnection);
}

/// Every change of the edit's text passes here, whichever way it came.
class StorableTextValidator : public QValidator {
public:
    explicit StorableTextValidator(QLineEdit* edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString& input, int&) const override {
        const std::optional<QString> refused = db::firstUnstorableCharacter(input);
        if (!refused)
            return Acceptable;
        tellRefused(m_edit, *refused);
        return Invalid;
    }

private:
    QLineEdit* m_edit;
};

} // namespace

void refuseUnstorableText(QLineEdit* edit) { edit->setValidator(new StorableTextValidator(edit)); }

bool refuseIfUnstorable(QLineEdit* edit, const QString& typed) {
    const std::optional<QString> refused = db::firstUnstorableCharacter(typed);
    if (!refused)
        return false;
    tellRefused(edit, *refused);
    return true;
}

} // namespace zk
