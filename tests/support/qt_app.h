// One QCoreApplication/QApplication for tests that need Qt's event machinery.
#pragma once

#include <QApplication>

namespace testsupport {

inline void ensureQtApp() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "kamsa-tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
}

} // namespace testsupport
