// What a console hands the flash programmer when the user starts an update from it: which
// console it is (the flash programmer's target and title follow from it) and, alongside, its
// port number. The flash shell and the consoles both include this small header, so that a
// console needs nothing else of the flash programmer to hand its port over.
#pragma once

namespace bz {

// The consoles of Burnix; each can hand its port over to the flash programmer.
enum class ConsoleKind { Mero, Zilo, Kuro, Display };

} // namespace bz
