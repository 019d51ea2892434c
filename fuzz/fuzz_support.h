// What every fuzz driver shares: one offscreen Qt application, modal dialogs
// answered at once (a message box opened by handled input would otherwise
// wait for a user), console lines kept off standard output, and a check that
// stops the run on a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>

class QByteArray;
class QString;

// Creates the application on first call; later calls do nothing.
void fuzz_init();

// Aborts with `what` on standard error when `condition` is false: libFuzzer
// and the replay both report the input as a finding.
void fuzz_require(bool condition, const char* what);

class MainWindow;
// One window for the whole run (building one per input costs more than the
// input's work), brought back to a fresh window's state before each input:
// empty form, no pages, no supported-PID set, no boost option selected.
MainWindow& fuzz_window(int which = 0);

// The input written to the file `name` in the run's temporary folder; its path.
QString fuzz_file(const char* name, const std::uint8_t* data, std::size_t size);

QByteArray fuzz_bytes(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
