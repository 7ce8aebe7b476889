// SPDX-License-Identifier: BSD-2-Clause
// list and info: which tokens are there, and what one of them holds.
#include <cstdio>
#include <functional>
#include <optional>

#include "commands.h"
#include "directories.h"
#include "errors.h"
#include "factory_state.h"
#include "hex_text.h"
#include "status_names.h"
#include "token_properties.h"
#include "token_usage.h"

namespace kovrand::tool {

namespace {

// Reports which tokens are present and, for the session's token, its identity, free space, limits
// in use, label and security state. Both commands gather their facts first, building a JSON value
// and rows of text side by side, then hand the one to Emit and the other to Table. In the detailed
// report most facts pass through one lambda that turns a CStatusError into an unavailable entry,
// so one failed read does not end the report. RegisterDeviceCommands ties both commands to the
// command line.
std::string LibraryVersion()
{
    const std::uint32_t dwVersion = kovr_GetLibVersion();
    // The number is split from its highest byte down, the order in which VersionText gets it:
    // 0x01020304 becomes 1, 2, 3, 4.
    const std::uint8_t abVersion[4] = {std::uint8_t(dwVersion >> 24), std::uint8_t(dwVersion >> 16),
                                       std::uint8_t(dwVersion >> 8), std::uint8_t(dwVersion)};
    return VersionText(abVersion);
}

// A state outside 0 to 2 is shown as its bare number, so an unexpected value from the token still
// reaches the reader.
std::string StateText(int iState)
{
    switch (iState) {
    case 0:
        return "0 (no PIN presented)";
    case 1:
        return "1 (level-1 PIN presented)";
    case 2:
        return "2 (level-2 PIN presented)";
    default:
        return std::to_string(iState);
    }
}

void RunList(CSession &session, const COutput &out)
{
    const std::vector<TOKEN_ROW> rows = session.List();
    CJson tokens = CJson::Array();
    std::vector<std::vector<std::string>> table;
    // Becomes true once a single row names an image, and decides after the loop whether the last
    // column is shown at all.
    bool bAnyImage = false;
    for (const TOKEN_ROW &row : rows) {
        const std::string strImage = session.ImageOf(row.strSerial);
        bAnyImage = bAnyImage || !strImage.empty();
        // Factory state is tested before the open status, so such a token gets the advice to run
        // init whatever status its opening gave.
        const std::string strFs = row.bFactoryState ? "factory state (run kovr init)"
                                  : row.dwOpenStatus == KOVR_OK
                                      ? "yes"
                                      : "no (" + StatusName(row.dwOpenStatus) + ")";
        // The image goes in as the last cell even when it is empty, because that cell is popped
        // from the end of each row when no token has one. The label passes through Printable here,
        // while the JSON below takes it as read.
        table.push_back({std::to_string(row.iIndex), row.strSerial, row.strVersion, strFs,
                         Printable(row.strLabel), strImage});
        CJson token = CJson::Object();
        token.Set("index", row.iIndex).Set("serial", row.strSerial).Set("version", row.strVersion);
        token.Set("file_system", row.dwOpenStatus == KOVR_OK).Set("open_status", row.dwOpenStatus);
        token.Set("label", row.strLabel).Set("factory_state", row.bFactoryState);
        if (!strImage.empty())
            token.Set("image", strImage);
        tokens.Push(token);
    }
    // Emitted before the test for no rows, so the JSON result has its tokens array, then empty,
    // when nothing is found.
    out.Emit(CJson::Object().Set("tokens", tokens));
    if (rows.empty()) {
        out.Line("No tokens found.");
        return;
    }
    // Headers and cells must stay equal in number: either IMAGE makes six headers for six cells,
    // or the last cell of each row is popped to leave five.
    std::vector<std::string> headers = {"INDEX", "SERIAL", "VERSION", "FILE SYSTEM", "LABEL"};
    if (bAnyImage)
        headers.push_back("IMAGE");
    else
        for (auto &row : table)
            row.pop_back();
    out.Table(headers, table);
}

void RunInfo(CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    CJson result = CJson::Object(), unavailable = CJson::Object();
    std::vector<std::vector<std::string>> lines;
    bool bAnyMissing = false;
    // Each fact is read on its own: a token without a file system still
    // reports its serial, version and security state.
    auto fact = [&](const std::string &strKey, const std::string &strLabel,
                    const std::function<std::pair<CJson, std::string>()> &read) {
        try {
            // The read runs before anything is stored, so a status error leaves no half-made
            // entry: the key becomes null, the reason goes under the same key in unavailable, and
            // the text line says so. Exceptions of other types are not caught here.
            auto [value, strText] = read();
            result.Set(strKey, value);
            lines.push_back({strLabel, strText});
        } catch (const CStatusError &e) {
            result.Set(strKey, CJson());
            unavailable.Set(strKey, DescribeStatus(e.Status()));
            lines.push_back({strLabel, "unavailable (" + DescribeStatus(e.Status()) + ")"});
            bAnyMissing = true;
        }
    };
    auto bytes = [&](std::int32_t iProperty) -> std::pair<CJson, std::string> {
        const std::int32_t iValue = GetPropertyInt(pContext, iProperty);
        return {CJson(iValue), std::to_string(iValue) + " bytes"};
    };

    fact("serial", "serial", [&] {
        const std::string strSerial = SerialText(pContext);
        return std::pair<CJson, std::string>(strSerial, strSerial);
    });
    const std::string strImage = session.ImageOf(session.OpenSerial());
    if (!strImage.empty()) {
        result.Set("image", strImage);
        lines.push_back({"image", strImage + " (virtual token)"});
    }
    fact("version", "token version", [&] {
        const std::string strVersion = VersionText(pContext);
        return std::pair<CJson, std::string>(strVersion, strVersion);
    });
    result.Set("library_version", LibraryVersion());
    lines.push_back(
        {"C interface", "version " + LibraryVersion() + " (of the library's 31 functions)"});
    fact("capacity", "capacity", [&] { return bytes(PROP_CAPACITY); });
    fact("free_protected", "free, protected pool", [&] { return bytes(PROP_FREE_PROTECTED); });
    fact("free_open", "free, open pool", [&] { return bytes(PROP_FREE_OPEN); });
    fact("free_total", "free in all", [&] {
        const std::vector<std::uint8_t> space = GetPropertyBytes(pContext, PROP_SPACE_INFO, 32);
        // Bytes 4 to 7 hold the total with the lowest byte first: 00 20 01 00 gives 0x00012000,
        // that is 73728 bytes.
        const std::int32_t iFree =
            std::int32_t(space[4] | space[5] << 8 | space[6] << 16 | space[7] << 24);
        return std::pair<CJson, std::string>(iFree, std::to_string(iFree) + " bytes");
    });
    // The limits a creation can meet, each with what is used of it.
    std::optional<TOKEN_USAGE> usage;
    // Reads the usage on the first call and keeps it for the facts that follow. It is called
    // inside each fact, so a failing read is reported there; usage then stays empty and the next
    // fact tries again.
    auto used = [&]() -> const TOKEN_USAGE & {
        if (!usage)
            usage = ReadUsage(pContext);
        return *usage;
    };
    auto ofLimit = [](int iUsed, int iLimit, const char *szUnit) {
        return std::pair<CJson, std::string>(iUsed, std::to_string(iUsed) + " of " +
                                                        std::to_string(iLimit) + szUnit);
    };
    fact("largest_file_protected", "max file, protected", [&] {
        const std::int32_t iLargest = used().LargestFile(true);
        return std::pair<CJson, std::string>(iLargest, std::to_string(iLargest) +
                                                           " bytes (the largest new data file)");
    });
    fact("largest_file_open", "max file, open", [&] {
        const std::int32_t iLargest = used().LargestFile(false);
        return std::pair<CJson, std::string>(iLargest, std::to_string(iLargest) +
                                                           " bytes (the largest new data file)");
    });
    fact("entries_used", "directory table",
         [&] { return ofLimit(used().iEntries, kTableEntries, " entries used"); });
    fact("name_file_bytes_used", "name file", [&] {
        return ofLimit(used().iNameFileBytes, kNameFileBytes,
                       " bytes used (directory names and GUIDs)");
    });
    fact("key_slots_used", "key slots",
         [&] { return ofLimit(used().iKeySlots, kKeySlots, " used"); });
    // A token in factory state has no label yet: that, and what to do, is
    // what its label line says.
    const bool bFactory = IsFactoryState(pContext);
    result.Set("factory_state", bFactory);
    if (bFactory) {
        result.Set("label", CJson());
        unavailable.Set("label", kFactoryState);
        bAnyMissing = true;
        lines.push_back({"label", "factory state: no file system yet, run `kovr init`"});
    } else {
        fact("label", "label", [&] {
            const std::string strLabel = ReadLabel(pContext);
            return std::pair<CJson, std::string>(strLabel, "\"" + Printable(strLabel) + "\"");
        });
    }
    fact("security_state", "security state", [&] {
        const std::vector<std::uint8_t> status = GetPropertyBytes(pContext, PROP_TOKEN_STATUS, 15);
        // Byte 4 is the security state, and the four before it go out as hex. As info_bytes is set
        // inside the read, the key is absent when the property cannot be read.
        result.Set("info_bytes", ToHex(status.data(), 4));
        return std::pair<CJson, std::string>(int(status[4]), StateText(status[4]));
    });
    fact("current_directory", "current directory", [&] {
        const std::uint8_t bDirId = CurrentDir(pContext);
        return std::pair<CJson, std::string>(int(bDirId),
                                             bDirId == 0 ? "/ (root)" : IdText(bDirId));
    });
    // The key appears when a fact failed or the label is missing in factory state, so its presence
    // alone tells that the report has gaps.
    if (bAnyMissing)
        result.Set("unavailable", unavailable);
    out.Emit(result);
    out.Table({}, lines);
}

} // namespace

// Neither command has options of its own, so the two functions are passed as they are, with no
// options struct or capturing lambda.
void RegisterDeviceCommands(CLI::App &app, COMMAND_SINK &sink)
{
    AddCommand(app, sink, "list", "list the tokens present (index, serial, version, label)",
               RunList);
    AddCommand(app, sink, "info",
               "version, serial, capacity, free space of both pools, how much of each limit is "
               "used (directory table, name file, key slots) and the largest file each pool can "
               "take, label and security state",
               RunInfo);
}

} // namespace kovrand::tool
