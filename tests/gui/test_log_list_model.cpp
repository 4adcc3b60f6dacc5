// The log view follows its newest-first log list row by row, also once the list is full.
#include "ui/widgets/log_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

std::vector<std::string> rows(const ui::LogListModel &m) {
    std::vector<std::string> v;
    for (int i = 0; i < m.rowCount(); ++i)
        v.push_back(m.data(m.index(i)).toString().toStdString());
    return v;
}

std::vector<std::string> lines(const cmn::LogList &l) {
    return {l.lines().begin(), l.lines().end()};
}

} // namespace

TEST(LogListModel, FollowsTheLogRowByRowAlsoAtItsLimit) {
    cmn::LogList log(5);
    ui::LogListModel model(log);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    for (int i = 0; i < 12; ++i) { // fills the log, then every line drops the oldest
        log.insertTop("line " + std::to_string(i));
        if (i % 3 == 0)
            log.insertTop(" ");
        model.sync();
        EXPECT_FALSE(model.lastSyncWasReset()) << i;
        ASSERT_EQ(rows(model), lines(log)) << i;
    }
    EXPECT_EQ(inserted.count(), 12);
    EXPECT_GT(removed.count(), 0);
    EXPECT_EQ(resets.count(), 0);

    log.clear();
    log.appendBottom("first");
    log.appendBottom("second");
    model.sync();
    EXPECT_EQ(rows(model), lines(log));
    EXPECT_EQ(resets.count(), 1);
    log.appendBottom("third"); // the few places that append at the bottom
    model.sync();
    EXPECT_FALSE(model.lastSyncWasReset());
    EXPECT_EQ(rows(model), lines(log));
}

TEST(LogListModel, ALineWithItsOwnLineBreaksIsOneRow) {
    cmn::LogList log;
    log.insertTop("\n****** Unable to find the device******\n");
    ui::LogListModel model(log);
    EXPECT_EQ(rows(model), std::vector<std::string>{"****** Unable to find the device******"});
}
