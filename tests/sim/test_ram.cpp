// The simulated devices' RAM and its layout from a map file.
#include "sim/inverter.h"
#include "sim/ram.h"

#include <gtest/gtest.h>

using namespace sim;

TEST(DeviceRam, ReadsAndWritesByWidthInBothByteOrders) {
    DeviceRam ram;
    ram.write(0x100, 4, 0x11223344, ByteOrder::BigEndian);
    EXPECT_EQ(ram.byte(0x100), 0x11);
    EXPECT_EQ(ram.byte(0x103), 0x44);
    EXPECT_EQ(ram.read(0x100, 4, ByteOrder::LittleEndian), 0x44332211u);
    EXPECT_EQ(ram.read(0x101, 2), 0x2233u);
    ram.write(0x200, 2, 0xABCD, ByteOrder::LittleEndian);
    EXPECT_EQ(ram.byte(0x200), 0xCD);
    EXPECT_EQ(ram.read(0x200, 1), 0xCDu);
    // The top of the address space: bytes past the end read 0 and are not written.
    ram.write(0xFFFF, 2, 0x1234);
    EXPECT_EQ(ram.byte(0xFFFF), 0x12);
    EXPECT_EQ(ram.read(0xFFFF, 2), 0x1200u);
}

TEST(RamLayout, TakesTheVariablesBetweenTheBssSymbolsInEitherListingStyle) {
    // The first variable above or below the start symbol: the address range decides.
    for (const char *text : {"  0100  _first\r\n  0100  __bss_start\r\n  0102  _second\r\n"
                             "  0106  __bss_end\r\n",
                             "0100 __bss_start\n0100 _first\n0102 _second\n0106 __bss_end\n"
                             "0106 __heap_start\n0200 _outside\n"}) {
        auto l = ramLayoutFromMap(text);
        ASSERT_TRUE(l);
        ASSERT_EQ(l->variables.size(), 2u);
        EXPECT_EQ(l->variables[0].name, "_first");
        EXPECT_EQ(l->variables[0].size, 2u);
        EXPECT_EQ(l->variables[1].address, 0x102u);
        EXPECT_EQ(l->variables[1].size, 4u);
    }
    std::string why;
    EXPECT_FALSE(ramLayoutFromMap("0100 _a\n0102 _b\n", &why));
    EXPECT_FALSE(why.empty());
}

TEST(RamLayout, TheDemoFirmwareIsBuiltInAndEveryDeviceHasItsOwnValues) {
    const RamLayout &l = demoRamLayout();
    ASSERT_EQ(l.variables.size(), 28u);
    const RamVariable *nv1 = l.find("_nvrange1");
    const RamVariable *adc = l.find("_Adc_uw");
    ASSERT_TRUE(nv1 && adc);
    EXPECT_EQ(nv1->address, 0x100u);
    EXPECT_EQ(nv1->size, 16u);
    EXPECT_EQ(adc->size, 8u);
    EXPECT_EQ(l.find("_Heartbeat")->size, 1u);

    Inverter a(1), b(2);
    EXPECT_EQ(a.ramLayout.variables.size(), 28u);
    EXPECT_NE(a.ram.read(adc->address, 4), b.ram.read(adc->address, 4));
    RamLayout mine = *ramLayoutFromMap("0200 __bss_start\n0200 _x\n0204 __bss_end\n");
    a.setRamLayout(mine);
    EXPECT_EQ(a.ramLayout.variables.size(), 1u);
    EXPECT_EQ(a.ram.read(0x100, 4), 0u); // the old layout's values are gone
}
