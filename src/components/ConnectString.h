#pragma once

#include <QString>
#include <QStringList>

namespace morv {

// A connect string of key=value entries separated by ";". Only what the program itself
// needs is read from it; the text goes to the driver unchanged.
class ConnectString {
public:
    explicit ConnectString(QString text);

    const QString& text() const { return text_; }
    // The value of the first entry with this name (names in any case), or a null QString.
    QString entry(const QString& name) const;
    bool isEmbeddedSqlite() const;
    // The text without any entry of these names (in any case), every other entry as it stands.
    QString withoutEntries(const QStringList& names) const;
    // The text with the value of the first entry of this name (in any case) replaced, in
    // braces where it holds what would end it; the rest as it stands. Unchanged without one.
    QString withEntry(const QString& name, const QString& value) const;
    // The text with every password entry's value replaced, fit for messages and logs.
    QString redacted() const;
    // The password values, so that texts from drivers can be cleaned of them.
    QStringList secrets() const;
    // "server X, database Y" for messages that must not show the password.
    QString describeTarget() const;

private:
    QString text_;
};

// Masks the secrets where a text from outside the program (a driver's message, a connect
// string it echoes) can show them: the value of every "PWD=" and "Password=" entry, and every
// occurrence of a secret of at least shortestSecretMaskedEverywhere characters. A shorter
// secret is masked only where it stands alone in quotes or braces: masked everywhere, a
// password "0" would turn every zero of a message into "***", and a character or two found
// elsewhere tells no one the password. The program's own texts are never passed through here.
QString withoutSecrets(QString text, const QStringList& secrets);
inline constexpr qsizetype shortestSecretMaskedEverywhere = 4;

} // namespace morv
