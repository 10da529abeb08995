// Qt's own texts in German, as the file dialog and the standard buttons show them.
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QTest>

class tst_QtTranslation : public QObject {
    Q_OBJECT

private slots:
    void standardButtonsSpeakGerman();
};

void tst_QtTranslation::standardButtonsSpeakGerman()
{
    QVERIFY(morv::installQtTranslation(*QCoreApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Öffnen"));
}

QTEST_GUILESS_MAIN(tst_QtTranslation)
#include "tst_QtTranslation.moc"
