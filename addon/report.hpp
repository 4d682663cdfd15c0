// What a player pastes where they ask for help: the "Copy report" button of
// the status section puts a plain-text report on the clipboard. It names the
// build, the host, the display, every status line, the preset and the values
// pushed last, and the module's last warnings and errors, with the folders
// of any path cut out. No Windows headers, so the panel also builds natively.
#pragma once

#include <string>
#include <string_view>

namespace addon {

// The host lists the add-on by these (the exported NAME and DESCRIPTION).
inline constexpr const char* kAddonName = "Orvane";
inline constexpr const char* kAddonDescription = "Orvane for Cindral";

inline constexpr const char* kReportTooltip =
    "Copies a report to paste where you ask for help:\n"
    "this build, your display, the lines above, the preset and its values,\n"
    "and the mod's last warnings and errors. It holds no file paths.";
inline constexpr const char* kReportCopiedText = "Report copied: paste it into the chat where you ask for help.";

// The add-on's first log line: name, build stamp and commit.
std::string LoadLine();

// The report, one plain line per fact.
std::string Report();
// Puts Report() on the clipboard through the host's ImGui table; false when
// the table has no clipboard.
bool CopyReport();

// `text` on one line with the folders of every path in it cut out: from a
// drive ("C:\", "C:/"), a share ("\\server") or a root ("/home/...") to the
// last separator before the line's end or a quote, which becomes "<path>\";
// what follows (a file name) stays.
std::string ScrubPaths(std::string_view text);

}  // namespace addon
