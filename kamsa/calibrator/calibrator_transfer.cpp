// Transfers of single values between the calibrator and the board's RAM.
#include "calibrator.h"

#include "kamsa/debugger/symbol_table.h"
#include "kamsa/panel_ids.h"
#include "line_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kamsa::cal {

namespace {

// Text beyond 511 characters is cut, with the terminator kept. The arguments go straight to
// snprintf, so a std::string has to be passed as c_str().
template <typename... Args> std::string format(const char *f, Args... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

// The most significant byte comes first. The shifts are done unsigned, so a set top bit is
// harmless: FF FF FF FE gives -2.
int32_t be32(const uint8_t *d) {
    return static_cast<int32_t>(static_cast<uint32_t>(d[0]) << 24 |
                                static_cast<uint32_t>(d[1]) << 16 |
                                static_cast<uint32_t>(d[2]) << 8 | static_cast<uint32_t>(d[3]));
}

} // namespace

// Checks an answer against its request and returns the first problem as a log text, or an empty
// text when it fits. Reads and writes share it; a read passes a null pointer for the written value
// and so skips the last comparison. The order matters, since the data bytes mean something only
// after status and length are accepted.
std::string valueAnswerProblem(const char *prefix, int status, const ModBus_Response_t &rs,
                               uint8_t func, int datasize, int address, const int32_t *written) {
    const std::string p = prefix;
    if (status != 0)
        return p + ": Timeout or Frame error !";
    // Has to come before the checks below, which index the data bytes; a short answer would leave
    // old bytes of an earlier frame in them.
    if (rs.count < kValueAnswerBytes)
        return p +
               format(": Response too short (%d of %d data bytes) !", rs.count, kValueAnswerBytes);
    if (rs.func != func)
        return p + ": Reponse modbus function is not same as request !";
    if (rs.data[0] != datasize)
        return p + ": Reponse datasize is not same as request datasize !";
    // The address is sent high byte first: 0x12 and 0x34 make 0x1234. This catches a late answer
    // to another request.
    if ((rs.data[1] << 8 | rs.data[2]) != address)
        return p + ": Reponse address is not same as request address !";
    // The board echoes the value it was sent, starting at byte 3 after the size and the two
    // address bytes.
    if (written && be32(rs.data + 3) != *written)
        return p + ": Reponse data is not same as request data !";
    return {};
}

// Sends one request to the selected device and returns the status of its answer. The link has one
// shared response buffer, so the answer must be used before the next exchange. The count has to
// fit both the request's data array and an int8_t.
int Calibrator::exchange(uint8_t func, const uint8_t *data, int count) {
    auto &rq = s_.link.ModBus_Request;
    rq.addr = s_.devices.selected();
    rq.func = func;
    std::memcpy(rq.data, data, static_cast<size_t>(count));
    s_.link.Transmit_ModBus_Frame_Read_as_option(static_cast<int8_t>(count), 1);
    return s_.link.ModBus_Response.status;
}

void Calibrator::raiseReadError() {
    s_.messages.CMessagePopup("Read Error", "Error while reading. See log for details", 3);
}

void Calibrator::raiseWriteError() {
    s_.messages.CMessagePopup("Write Error", "Error while writing. See log for details", 3);
}

void Calibrator::invalidDatasize(const char *logText) {
    s_.dialogs.messagePopup(
        "Error", "Invalid data size (Not Byte or Word or Long).. Write operation skipped");
    log(logText);
}

// Called after a verified transfer, so the indicator shows values the board has confirmed.
void Calibrator::countTransfer(uint32_t address, int32_t value) {
    indicator.address = address;
    indicator.value = value;
    transfer.indicator_countdown = kTransferIndicatorTicks;
    ++transfer.indicator_count;
    // The panel opens by itself once more than kIndicatorBurst transfers have been counted, so a
    // few single ones do not bring it up.
    if (transfer.indicator_count > kIndicatorBurst && !s_.panels.visible(panel::TransferIndicator))
        s_.panels.show(panel::TransferIndicator);
    changed(change::Indicator);
}

// Reads one value into transfer.received_value. The compatibility check comes first, then the
// arguments, and the frame goes out when they all hold. Returns 0 for a verified answer and -1
// otherwise. The caller has to convert the received bits to the variable's width and sign.
int Calibrator::Dataset_Com_Read(int address, int datasize) {
    // The first transfer runs the check on its own. Its return value is not needed, because the
    // verdict is in compat_failed.
    if (!transfer.pst_done)
        PST_check(false);
    // A negative verdict stays in force: later transfers are refused here until another check
    // clears it.
    if (transfer.compat_failed) {
        log("COM Read: Compatibilty check failed");
        return -1;
    }
    if (datasize < 1 || datasize > 4) {
        invalidDatasize("COM Read: Invalid Datasize");
        raiseReadError();
        return -1;
    }
    // The frame carries 16 address bits: a higher address would read another variable.
    if (address < 0 || address > 0xFFFF) {
        log(format("COM Read: Address 0x%x is beyond the 16-bit RAM address, nothing sent !",
                   static_cast<unsigned>(address)));
        raiseReadError();
        return -1;
    }
    // Size, then the address high byte first: size 2 at 0x1234 gives 02 12 34.
    const uint8_t request[3] = {static_cast<uint8_t>(datasize),
                                static_cast<uint8_t>((address >> 8) & 0xFF),
                                static_cast<uint8_t>(address & 0xFF)};
    // A reference to the shared buffer, so it shows the new answer once exchange has returned.
    const auto &rs = s_.link.ModBus_Response;
    const int status = exchange(kFuncReadValue, request, 3);
    // The value is taken as it came, even from an answer that fails its checks; no value is
    // taken from bytes that did not arrive.
    if (status == 0 && rs.count >= kValueAnswerBytes)
        transfer.received_value = be32(rs.data + 3);
    if (const std::string failure =
            valueAnswerProblem("COM Read", status, rs, kFuncReadValue, datasize, address, nullptr);
        !failure.empty()) {
        log(failure);
        raiseReadError();
        return -1;
    }
    countTransfer(static_cast<uint32_t>(address), transfer.received_value);
    log(format("COM Read: Response verified for Datasize:0x%x, Address:0x%x | Received Data:0x%x",
               datasize, address, static_cast<unsigned>(transfer.received_value)));
    return 0;
}

// Sends one raw value and accepts it as written when the echo repeats size, address and value.
// Apart from the autosave mark and the value, the path is that of Dataset_Com_Read, and refusals
// give the same -1.
int Calibrator::Dataset_Com_Write(int address, int32_t value, int datasize) {
    if (autosave)
        transfer.autosave_pending = 1; // a refused write marks it as well
    if (!transfer.pst_done)
        PST_check(false);
    if (transfer.compat_failed) {
        log("COM write: Compatibilty check failed");
        raiseWriteError();
        return -1;
    }
    if (datasize < 1 || datasize > 4) {
        invalidDatasize("COM write: Invalid Datasize");
        raiseWriteError();
        return -1;
    }
    // The frame carries 16 address bits: a higher address would write another variable.
    if (address < 0 || address > 0xFFFF) {
        log(format("COM write: Address 0x%x is beyond the 16-bit RAM address, nothing sent !",
                   static_cast<unsigned>(address)));
        raiseWriteError();
        return -1;
    }
    // The value always travels as four bytes, whatever the datasize: -2 becomes FF FF FF FE. Going
    // through unsigned makes the shifts well defined for negative values.
    const auto bits = static_cast<uint32_t>(value);
    const uint8_t request[7] = {static_cast<uint8_t>(datasize),
                                static_cast<uint8_t>((address >> 8) & 0xFF),
                                static_cast<uint8_t>(address & 0xFF),
                                static_cast<uint8_t>(bits >> 24),
                                static_cast<uint8_t>(bits >> 16),
                                static_cast<uint8_t>(bits >> 8),
                                static_cast<uint8_t>(bits)};
    const int status = exchange(kFuncWriteValue, request, 7);
    if (const std::string failure = valueAnswerProblem("COM write", status, s_.link.ModBus_Response,
                                                       kFuncWriteValue, datasize, address, &value);
        !failure.empty()) {
        log(failure);
        raiseWriteError();
        return -1;
    }
    countTransfer(static_cast<uint32_t>(address), value);
    log(format("COM write: Response verified for Datasize:0x%x, Address:0x%x,  Data:0x%x", datasize,
               address, static_cast<unsigned>(value)));
    return 0;
}

// Asks the board for the addresses of two marker variables and compares them with the map file;
// equal addresses show that the firmware and the file belong together. Returns 0 when transfers
// may go on, 1 when the user refused to go on without a verdict, and -1 on a mismatch.
// compat_failed holds the same decision for later transfers.
int Calibrator::PST_check(bool showSuccess) {
    log("PST compatibilty check...");
    const uint8_t request[1] = {1};
    const int status = exchange(kFuncCompatibility, request, 1);
    log("Sending command...");
    const auto &rs = s_.link.ModBus_Response;
    if (status != 0 || rs.count < kCompatibilityAnswerBytes) {
        if (status == 0)
            log(format("PST check: Response too short (%d of %d data bytes)", rs.count,
                       kCompatibilityAnswerBytes));
        log("No response...");
        const int b = s_.dialogs.genericMessagePopup(
            "Check",
            "No response from hardware for Firmware compatibility check\n\nProceed "
            "anyway ?",
            "Ja", "Nein", "");
        // Going on after a missing answer does not set pst_done, so unless an earlier check has
        // done so, the next transfer tries the check again.
        if (b == 1) {
            transfer.compat_failed = 0;
            return 0;
        }
        transfer.compat_failed = 1;
        return 1;
    }
    // Two 16-bit addresses, high byte first: 01 40 gives 0x0140.
    const int fw1 = rs.data[0] << 8 | rs.data[1];
    const int fw2 = rs.data[2] << 8 | rs.data[3];
    int mp1 = 0, mp2 = 0, size = 0;
    const bool have1 = Get_Variable_Details_From_Debugger("_nvrange1", mp1, size, true) == 0;
    const bool have2 = Get_Variable_Details_From_Debugger("_nvrange2", mp2, size, true) == 0;
    // Without both symbols there is nothing to compare, and the user decides instead.
    if (!have1 || !have2)
        return noCompatibilityVerdict();
    // Set for a pass and for a mismatch alike: the question is answered either way and need not be
    // asked at each transfer.
    transfer.pst_done = 1;
    log(format("PST check:Addr-FW nvrange1 :0x%x   Addr-FW nvrange2 :0x%x", fw1, fw2));
    log(format("PST check:Addr-mp  nvrange1 :0x%x    Addr-mp nvrange2 :0x%x", mp1, mp2));
    if (fw1 == mp1 && fw2 == mp2) {
        log("PST check: Pass");
        if (showSuccess)
            s_.dialogs.messagePopup("Check", "Firmware compatibility check ok!! \n\nHex in HW and "
                                             "Dataset are matching..!");
        transfer.compat_failed = 0;
        return 0;
    }
    log("PST check: Failed");
    // With this switch set, a mismatch is logged but transfers are allowed.
    if (ignoreCompatibility) {
        log("PST check: Failed check ignored on request");
        transfer.compat_failed = 0;
        return 0;
    }
    s_.dialogs.messagePopup("Check Failed",
                            "Firmware compatibility check failed between hex and mp "
                            "file!\nRefer Calibrator log for details.\n\nLoad correct files and "
                            "try again..");
    transfer.compat_failed = 1;
    return -1;
}

int Calibrator::noCompatibilityVerdict() {
    // Asked once per dataset load (and on every explicit check), not before every transfer.
    log("PST check: _nvrange1/_nvrange2 not in the map file, compatibility cannot be verified");
    const int b = s_.dialogs.genericMessagePopup(
        "Check",
        "The map file has no _nvrange1 and _nvrange2: the firmware compatibility cannot be "
        "verified.\n\nProceed anyway ?",
        "Ja", "Nein", "");
    // Set even when the user declines, so the refusal holds for later transfers without the
    // question coming back each time.
    transfer.pst_done = 1;
    if (b == 1) {
        log("PST check: Proceeding without verification");
        transfer.compat_failed = 0;
        return 0;
    }
    transfer.compat_failed = 1;
    return 1;
}

// Searches the debugger's symbols in order, ignoring case, and takes the first match. Returns -1
// and leaves address and size untouched when the name is missing; quiet then suppresses both the
// dialog and the log line.
int Calibrator::Get_Variable_Details_From_Debugger(const std::string &name, int &address, int &size,
                                                   bool quiet) {
    for (const auto &row : s_.debugger.symbols) {
        if (equalNoCase(row.name, name)) {
            address = static_cast<int>(dbg::xtoi(row.address));
            // A negative size becomes 0, and a fraction is cut off.
            size = static_cast<int>(std::max(0.0, row.size));
            return 0;
        }
    }
    if (!quiet) {
        const std::string text = name + ": unable to get the variable address from "
                                        "Debugger\n\nUpdate the Dataset file accordingly!";
        s_.dialogs.messagePopup("Error to get RAM address", text);
        log(text);
    }
    return -1;
}

// Returns 0 and fills details on success; on a failure details stays as it was. An error with a
// text is shown to the user, one without is logged as a file that could not be opened.
int Calibrator::lookupVariable(const std::string &name, Variable_Details &details) {
    const VariableLookup v = Read_Variable_File(variablePath, name);
    if (!v.ok()) {
        if (!v.errorText.empty())
            s_.dialogs.messagePopup(v.errorTitle, v.errorText);
        else
            log("Variable file: unable to open " + variablePath);
        return -1;
    }
    details = v.details;
    return 0;
}

// Combines both sources a transfer needs: width and scaling from the variable file, address and
// size from the map file. It stops at the first that fails, so the user sees one message.
int Calibrator::locate(const std::string &name, Variable_Details &d, int &address, int &size) {
    if (lookupVariable(name, d) != 0)
        return -1;
    return Get_Variable_Details_From_Debugger(name, address, size);
}

int Calibrator::Write_a_ParaData_To_COM(ValueField &field) {
    log(field.label);
    indicator.label = field.label;
    changed(change::Indicator);
    Variable_Details d;
    int address = 0, size = 0;
    if (locate(field.label, d, address, size) != 0)
        return -1;
    // The field is set to what the raw value really stands for before it is sent, so it shows the
    // rounded number the board gets: with a step of 0.5, an entry of 1.3 would be shown as 1.5.
    // This happens even if the transfer then fails; the written style is set on success alone.
    const int64_t raw = physicalToRaw(field.value, d);
    field.set(rawToPhysical(raw, d));
    const int r = Dataset_Com_Write(address, static_cast<int32_t>(rawBits(raw)), d.width());
    if (r == 0)
        field.style = kWrittenStyle;
    return r;
}

int Calibrator::Read_a_ParaData_From_COM(ValueField &field) {
    log(field.label);
    indicator.label = field.label;
    changed(change::Indicator);
    Variable_Details d;
    int address = 0, size = 0;
    if (locate(field.label, d, address, size) != 0)
        return -1;
    const int r = Dataset_Com_Read(address, d.width());
    if (r != 0)
        return r;
    // The answer is 32 bits wide. Width and sign are needed to turn it back: the same byte FF is
    // 255 as an unsigned byte and -1 as a signed one.
    const int64_t raw =
        rawFromBits(static_cast<uint32_t>(transfer.received_value), d.width(), d.isUnsigned());
    field.set(rawToPhysical(raw, d));
    field.style = kReadStyle;
    // Field and table are updated together, so a comparison or a saved dataset sees the value
    // read.
    copyParameterToTable(items, field);
    changed(change::Items);
    return 0;
}

namespace {

// The variable name and element index of a "%s[%03d]" label.
void splitElementLabel(const std::string &label, std::string &name, int &index) {
    // Works from the end of the label with a fixed width: "abc[012]" has 8 characters, the three
    // from position 4 give 12, and the first three give "abc". A label too short for this gives
    // index 0 and an empty name.
    const size_t n = label.size();
    index = n >= 4 ? std::atoi(label.substr(n - 4, 3).c_str()) : 0;
    name = n >= 5 ? label.substr(0, n - 5) : std::string();
}

} // namespace

// Finds the RAM address of one window field from its label. Returns 0 when found, -1 on an error,
// and 1 for a field whose label is too short to name a variable; callers treat that one as done,
// not as failed.
int Calibrator::locateElement(CalibWindow &window, size_t index, Variable_Details &d,
                              int &address) {
    if (index >= window.fields.size())
        return -1;
    const ValueField &field = window.fields[index];
    log(field.label);
    indicator.label = field.label;
    changed(change::Indicator);
    if (field.label.size() < 3)
        return 1;
    std::string name;
    int element = 0;
    splitElementLabel(field.label, name, element);
    int start = 0, size = 0;
    if (locate(name, d, start, size) != 0)
        return -1;
    // Elements lie one after the other: start 0x0200, width 2 and element 12 give 0x0218.
    address = start + element * d.width();
    return 0;
}

int Calibrator::Write_a_data_in_Curve_OR_Map_To_COM(CalibWindow &window, size_t index) {
    Variable_Details d;
    int address = 0;
    // A field without a usable label is passed over with success, so it does not stop the transfer
    // of a whole window.
    if (const int found = locateElement(window, index, d, address); found != 0)
        return found == 1 ? 0 : -1;
    ValueField &field = window.fields[index];
    const int64_t raw = physicalToRaw(field.value, d);
    // The field takes the rounded value ahead of the transfer, as for a parameter.
    field.set(rawToPhysical(raw, d));
    const int r = Dataset_Com_Write(address, static_cast<int32_t>(rawBits(raw)), d.width());
    if (r == 0)
        field.style = kWrittenStyle;
    return r;
}

int Calibrator::Read_a_data_in_Curve_OR_Map_From_COM(CalibWindow &window, size_t index) {
    Variable_Details d;
    int address = 0;
    // Passes over unlabelled fields the same way as the write does.
    if (const int found = locateElement(window, index, d, address); found != 0)
        return found == 1 ? 0 : -1;
    ValueField &field = window.fields[index];
    const int r = Dataset_Com_Read(address, d.width());
    if (r != 0)
        return r;
    const int64_t raw =
        rawFromBits(static_cast<uint32_t>(transfer.received_value), d.width(), d.isUnsigned());
    field.set(rawToPhysical(raw, d));
    // Runs after the field has its new value, since the table's text is made from the window's
    // fields.
    copyWindowToTable(items, window);
    field.style = kReadStyle;
    changed(change::Items);
    return 0;
}

int Calibrator::writePara(ValueField &field) {
    // The table takes the field's value whatever the result, so after a failed write it holds the
    // entry the user made and not the board's value.
    const int r = Write_a_ParaData_To_COM(field);
    copyParameterToTable(items, field);
    changed(change::Items);
    return r;
}

int Calibrator::readSelectedParameter() {
    // Both have to hold: a selected field and a dataset it belongs to. The refusal gives no
    // message.
    if (!parameterFieldValid || !datasetLoaded)
        return -1;
    const int r = Read_a_ParaData_From_COM(parameterField);
    changed(change::Selection);
    return r;
}

int Calibrator::writeSelectedParameter(double value) {
    // A disabled field can still be read, but not written.
    if (!parameterFieldValid || !datasetLoaded || !parameterField.enabled)
        return -1;
    parameterField.set(value);
    const int r = writePara(parameterField);
    changed(change::Selection);
    return r;
}

void Calibrator::checkpst_mphex() {
    // An explicit check runs even when pst_done is set, and reports a pass in a dialog too.
    PST_check(true);
}

void Calibrator::storetoeep() {
    log("Write EEp: Request");
    flashdata();
}

// Stores the board's RAM values in its EEPROM and tells whether the board confirmed it. Write-all
// depends on the answer, because it must not reset the board after a failed store.
bool Calibrator::flashdata() {
    s_.commands.WRITE_EEP();
    // The command's outcome is in the shared response, so it is read before another frame is sent.
    if (s_.link.ModBus_Response.status != 0) {
        log("Write EEp: No response from hardware !");
        s_.messages.CMessagePopup("Write Error", "Store to EEPROM failed. See log for details", 3);
        return false;
    }
    log("Write EEp: Stored");
    return true;
}

void Calibrator::resetHW() {
    log("HW Reset: Request");
    s_.commands.ResetHW(10);
    // Set after the command is out, with the same length write-all uses.
    s_.production.holdOffCountdown = kCalibratorHoldOffTicks;
}

void Calibrator::esctoabort() {
    log("User Abort: Request");
    // Only leaves a request. The bulk loops and bulkStep look at it between values or windows, so
    // a transfer already under way is finished first.
    transfer.abort_countdown = kAbortTicks;
}

} // namespace kamsa::cal
