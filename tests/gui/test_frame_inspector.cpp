// The frame inspector on the offscreen platform: it takes new frames row by row (never a
// reset per frame), drops the rows of frames the ring let go, pauses while recording goes
// on, filters, decodes the selected frame, and opens from the Link menu.
#include "platform/fakes/scripted_dialogs.h"
#include "sim/inverter.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "ui/kamsa/inspector/frame_inspector.h"
#include "ui/kamsa/shell/kamsa_app.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

struct Frames {
    plat::ManualClock clock;
    kamsa::FrameRing ring{50};
    uint8_t bytes[6] = {3, 0x23, 1, 0xFF, 0, 0};

    Frames() { ring.setClock(&clock); }
    void add(int outcome, kamsa::FrameDirection d = kamsa::FrameDirection::Received,
             uint8_t device = 3) {
        kamsa::FrameRecord f;
        f.direction = d;
        f.device = device;
        f.function = 0x23;
        f.outcome = outcome;
        f.at = clock.seconds();
        f.bytes = bytes;
        f.length = sizeof bytes;
        ring.record(f);
        clock.advance(0.01);
    }
};

} // namespace

TEST(FrameInspector, TakesNewFramesRowByRowAndDropsTheOnesTheRingLetGo) {
    testsupport::ensureQtApp();
    Frames f;
    ui::FrameTableModel model(f.ring);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 30; ++i)
        f.add(0);
    model.sync();
    EXPECT_EQ(model.rowCount(), 30);
    for (int i = 0; i < 30; ++i)
        f.add(i % 3 == 0 ? kamsa::kFrameCrc : 0);
    model.sync();
    // The ring keeps 50: the 10 oldest rows went, 30 came.
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_EQ(model.frameAt(0), 10u);
    EXPECT_EQ(model.frameAt(49), 59u);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 2);

    model.setPaused(true);
    f.add(0);
    model.sync();
    EXPECT_EQ(model.rowCount(), 49); // nothing new while paused; frame 10 is gone from the ring
    model.setPaused(false);
    model.sync();
    EXPECT_EQ(model.frameAt(49), 60u); // what came during the pause shows after it

    kamsa::inspect::FrameFilter failures;
    failures.outcome = kamsa::inspect::FrameFilter::Outcome::Failures;
    model.setFilter(failures);
    EXPECT_EQ(model.rowCount(), 10);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.index(row, ui::FrameTableModel::Outcome).data().toString(), "CRC");
}

TEST(FrameInspector, WindowFollowsTheEndDecodesTheSelectionAndOpensFromTheLinkMenu) {
    testsupport::ManualPlatform mp;
    testsupport::ensureQtApp();
    auto bus = std::make_shared<sim::SimBus>();
    bus->add(std::make_shared<sim::Inverter>(1));
    mp.port.attach(1, bus);
    ui::KamsaApp app(mp.platform(), mp.port, cmn::BuildCodes{});
    app.start();

    QAction *open = nullptr;
    for (QAction *a : app.mainWindow().menuBar()->actions())
        if (a->menu() && a->text() == "&Link")
            for (QAction *b : a->menu()->actions())
                if (b->text() == "&Frame inspector")
                    open = b;
    ASSERT_NE(open, nullptr);
    open->trigger();
    ui::FrameInspector *w = app.frameInspector();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Frame inspector");
    EXPECT_LE(w->frameGeometry().width(), 1366);
    EXPECT_LE(w->frameGeometry().height(), 768);

    // The start-up search put its frames in the ring; more come from a device read.
    w->refresh();
    const int before = w->frames().rowCount();
    EXPECT_GT(before, 0);
    app.core().commands.ReadProductionData();
    w->refresh();
    EXPECT_EQ(w->frames().rowCount(), before + 2);
    QScrollBar *bar = w->table()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    w->table()->selectRow(w->frames().rowCount() - 1);
    EXPECT_TRUE(w->decodedLine().startsWith("Answer ReadProductionData from device 1: SN "))
        << w->decodedLine().toStdString();
    EXPECT_GE(w->counters().rowCount(), 1);
}
