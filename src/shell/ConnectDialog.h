#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace morv {

class UserInteraction;

// Einstellungen > Verbindung einrichten …: the connect string of the Orb database, typed whole
// as for morvtoorb-batch --store-connect-string and stored by the same code, with the same
// checks. The string may hold a password, so the field hides what is typed (a screen reader
// hears stars too); "Anzeigen" shows it while the person reads it over. One field rather than
// one per entry: the strings of an Orb PC come in many forms (ADO providers, ODBC drivers, DSNs),
// each with entries of its own, and are copied whole from where they stand.
class ConnectDialog : public QDialog {
    Q_OBJECT

public:
    // afterStoring: what the person is told once it is stored, after where it went.
    ConnectDialog(UserInteraction& interaction, QString afterStoring, QWidget* parent = nullptr);

    // What "Verbindung prüfen" does with the string typed, as it would be stored; false when it
    // could not start. Without it the dialog offers no check.
    void setCheck(std::function<bool(const QString&)> check);

    // Whether a connect string was stored.
    bool stored() const { return stored_; }

    QLineEdit* connectString = nullptr;
    QCheckBox* showText = nullptr;
    QPushButton* storeButton = nullptr;
    QPushButton* checkButton = nullptr;
    // The dialog's buttons; the connection check stands among them.
    QDialogButtonBox* buttons = nullptr;

private:
    void store();
    void check();
    void offerButtons();

    UserInteraction& interaction_;
    QString afterStoring_;
    bool stored_ = false;
    std::function<bool(const QString&)> check_;
};

} // namespace morv
