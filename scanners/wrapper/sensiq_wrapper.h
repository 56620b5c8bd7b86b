// The application's side of the scanner manager: result codes as texts and exceptions,
// typed reads of the library's parameters, the scanner list, and the texts the scanner
// log shows for plug-and-play changes and finger events. No state of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dactyra {

// Text of a negative code ("Failed", "Not capturing", ...; another negative code as its
// number); empty for a non-negative code.
std::string SensiqErrorText(int32_t code);
// "OK", "OK (n)" or the error text.
std::string SensiqResultText(int32_t code);
// Raises "Sensiq error:\n\tCode = %d\n\tDescription = %s" for a negative code.
void SensiqCheck(int32_t code);

// Raises "Can not retrieve scanner id".
std::string SensiqScannerId(int32_t index);
// Raise "Sensiq parameter is of wrong type" or the "Sensiq error:" message.
uint32_t SensiqGetIntParameter(intptr_t handle, int32_t id);
std::string SensiqGetTextParameter(intptr_t handle, int32_t id);
std::string SensiqName(intptr_t handle);
uint32_t SensiqVersionHigh(intptr_t handle);
uint32_t SensiqVersionLow(intptr_t handle);
std::string SensiqNotice(intptr_t handle);
// Why scanners that need a lock marker are refused; empty when none is.
std::string SensiqLockFolderProblem();
// The ids of the attached scanners; one whose id cannot be read is left out.
void SensiqListScanners(std::vector<std::string>& list);

// "Plugged", "Unplugged", "Error" or the code, then ": " and the id when there is one.
std::string MonitorEventText(int32_t code, const std::string& id);
// "Finger placed onto <id>" / "Finger down", "Finger removed from <id>" / "Finger up", or
// the code followed by " on <id>".
std::string ScannerEventText(int32_t code, const std::string& id);

}  // namespace dactyra
