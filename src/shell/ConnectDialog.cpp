#include "ConnectDialog.h"

#include "BoxTexts.h"
#include "ConnectSettingHints.h"
#include "ConnectSettingStore.h"
#include "UserInteraction.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace morv {

namespace {

const QString dialogTitle = QStringLiteral("Verbindung einrichten");
const QString fieldCaption = QStringLiteral("&Connectstring der Orb-Datenbank:");
const QString exampleText = QStringLiteral(
    "Zum Beispiel Provider=SQLOLEDB;Server=WERKSTATT01\\SQLEXPRESS;Database=Orb;"
    "Trusted_Connection=yes; oder für die eingebettete Datenbank "
    "Provider=SQLite;Server=(local);Database=C:\\Orb\\orb.db; – Server=…; und Database=…; "
    "braucht jeder, jeweils mit \";\" am Ende.");
const QString placeText = QStringLiteral("Gespeichert wird in: %1");
const QString showCaption = QStringLiteral("&Anzeigen");
const QString storeCaption = QStringLiteral("&Speichern");
const QString checkLaterText =
    QStringLiteral("Während ein Lauf im Fenster läuft, ist keine Prüfung möglich; bitte danach "
                   "noch einmal \"Verbindung prüfen\".");
const QString checkCaption = QStringLiteral("Verbindung &prüfen");

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ConnectDialog::ConnectDialog(UserInteraction& interaction, QString afterStoring, QWidget* parent)
    : QDialog(parent), interaction_(interaction), afterStoring_(std::move(afterStoring))
{
    setObjectName(QStringLiteral("ConnectDialog"));
    setWindowTitle(dialogTitle);
    auto* layout = new QVBoxLayout(this);

    auto* caption = new QLabel(fieldCaption, this);
    connectString = new QLineEdit(storedConnectString(), this);
    connectString->setObjectName(QStringLiteral("connectString"));
    connectString->setEchoMode(QLineEdit::Password);
    connectString->setMinimumWidth(420);
    connectString->setAccessibleName(QStringLiteral("Connectstring der Orb-Datenbank"));
    caption->setBuddy(connectString);
    showText = new QCheckBox(showCaption, this);
    showText->setObjectName(QStringLiteral("showText"));
    connect(showText, &QCheckBox::toggled, this, [this](bool shown) {
        connectString->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });

    layout->addWidget(caption);
    layout->addWidget(connectString);
    layout->addWidget(showText);
    layout->addWidget(wrappedLabel(exampleText, this));
    layout->addWidget(wrappedLabel(placeText.arg(settingsPlace()), this));

    buttons = new QDialogButtonBox(this);
    storeButton = buttons->addButton(storeCaption, QDialogButtonBox::AcceptRole);
    storeButton->setObjectName(QStringLiteral("storeButton"));
    storeButton->setDefault(true);
    buttons->addButton(cancelCaption, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(connectString, &QLineEdit::textChanged, this, &ConnectDialog::offerButtons);
    offerButtons();
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectDialog::store);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ConnectDialog::setCheck(std::function<bool(const QString&)> check)
{
    check_ = std::move(check);
    if (checkButton || !check_)
        return;
    checkButton = buttons->addButton(checkCaption, QDialogButtonBox::ActionRole);
    checkButton->setObjectName(QStringLiteral("checkButton"));
    offerButtons();
    connect(checkButton, &QPushButton::clicked, this, &ConnectDialog::check);
}

void ConnectDialog::offerButtons()
{
    // Nothing to store or check before something is typed.
    const bool typed = !connectString->text().trimmed().isEmpty();
    storeButton->setEnabled(typed);
    if (checkButton)
        checkButton->setEnabled(typed);
}

// The string is checked as it would be stored, with the same refusals; it is not stored.
void ConnectDialog::check()
{
    const PreparedConnectSetting prepared = prepareConnectSetting(connectString->text());
    if (!prepared.acceptable) {
        interaction_.showMessage(notPossibleTitle, prepared.lines.join(u'\n'),
                                 MessageIcon::Information);
        return;
    }
    // A run of the window's holds the database thread: the check waits for no run.
    if (!check_(prepared.value))
        interaction_.showMessage(notPossibleTitle, checkLaterText, MessageIcon::Information);
}

void ConnectDialog::store()
{
    const StoredConnectSetting result = storeConnectSetting(connectString->text());
    if (!result.stored) {
        // The dialog stays, with what was typed, for the person to mend it.
        interaction_.showMessage(notPossibleTitle, result.lines.join(u'\n'),
                                 MessageIcon::Information);
        return;
    }
    stored_ = true;
    QString text = result.lines.join(u'\n');
    if (!afterStoring_.isEmpty())
        text += QStringLiteral("\n\n") + afterStoring_;
    interaction_.showMessage(infoTitle, text, MessageIcon::Information);
    accept();
}

} // namespace morv
