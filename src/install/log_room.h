// Whether the uninstall log has room for everything an installation will
// write into it, checked before anything is installed.
#pragma once

// True when the log's `file` and `dire` families can take every entry of
// the installation past the entries the script already holds: one `file`
// entry per application record ("FileNum"), the licence, the log itself,
// each link's shortcut with both offers; and one `dire` entry per directory
// level of each record's name, read from the records' headers when the
// count could come near the families' size.
bool LogHasRoom(const char* scriptPath);
