// Message boxes when the program is ending (a stop signal): the box that is open closes with
// its cautious answer, so the code that opened it goes on, and no later box waits for a user.
#include "platform/qt/qt_dialogs.h"
#include "tests/support/qt_app.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

TEST(QtDialogs, EndingClosesTheOpenBoxWithItsCautiousAnswerAndAnswersLaterOnesAtOnce) {
    testsupport::ensureQtApp();
    plat::QtDialogs dialogs;
    bool shown = false;
    // The signal arrives while the question waits for its answer.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget() != nullptr;
        dialogs.endAll();
    });
    EXPECT_EQ(dialogs.genericMessagePopup("Quit", "Save the dataset?", "Ja", "Nein", ""), 2);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dialogs.ending());

    // From now on nothing is shown: each box returns its cautious answer at once.
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    EXPECT_EQ(dialogs.genericMessagePopup("Save", "?", "Save", "Discard", "Cancel"), 3);
    dialogs.messagePopup("Error", "Unable to find the Dataset file");
    std::string path = "kept";
    EXPECT_EQ(dialogs.fileSelectPopup({}, path), 0);
    EXPECT_EQ(path, "kept");
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(QApplication::topLevelWidgets().empty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget *w) { return w->isVisible(); }));
}
