#pragma once
// Text that came from the network, made safe to show: the probe and the watch both
// write names servers and clients chose (boot files, TFTP servers, vendor classes,
// error messages) into what the administrator reads.

#include <string>

namespace Diagnostics {

/// The bytes (UTF-8, anything else read as replacement characters) made safe to show: a
/// control character reaching a terminal could rewrite what the administrator sees, as a
/// right-to-left override or a line separator could make a name read as another. Control
/// characters (C0, DEL, C1) become \xNN; bidirectional marks, embeddings, overrides and
/// isolates and the Unicode line and paragraph separators become \uNNNN.
std::wstring Printable(const std::string& bytes);

}  // namespace Diagnostics
