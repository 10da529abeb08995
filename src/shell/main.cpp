#include "MorvGlobal.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    morv::MorvGlobal global;
    if (!global.main())
        return 1;
    return application.exec();
}
