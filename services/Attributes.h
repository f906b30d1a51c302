// The names of the attributes the program reads and writes on entries.
//
// Every raw binary record the program keeps exists under two names: the name
// ending in "_le" holds it in little-endian order, this machine's own, and the
// plain name holds it big-endian. A writer writes the "_le" twin and, once all
// bytes are stored, removes the plain one; a reader takes the "_le" twin and
// falls back to the plain one, swapping it. Each pair below is (native,
// foreign). Typed attributes (frames, workspaces, strings, messages) have one
// name only.
#pragma once

namespace YPrivate {

// Icon positions, extended (per screen frame) icon positions, view state and
// list columns of a folder's window.
inline constexpr char kAttrPoseInfo[] = "_orc/pinfo_le";
inline constexpr char kAttrPoseInfoForeign[] = "_orc/pinfo";
inline constexpr char kAttrExtendedPoseInfo[] = "_orc/xtpinfo_le";
inline constexpr char kAttrExtendedPoseInfoForeign[] = "_orc/xtpinfo";
inline constexpr char kAttrViewState[] = "_orc/viewstate_le";
inline constexpr char kAttrViewStateForeign[] = "_orc/viewstate";
inline constexpr char kAttrColumns[] = "_orc/columns_le";
inline constexpr char kAttrColumnsForeign[] = "_orc/columns";
// The options record of a saved query.
inline constexpr char kAttrQueryMoreOptions[] = "_orc/qrymoreoptions_le";
inline constexpr char kAttrQueryMoreOptionsForeign[] = "_orc/qrymoreoptions";

// The Disks window and its volume poses keep their state on the boot volume's
// Desktop folder under names of their own.
inline constexpr char kAttrDisksViewState[] = "_orc/d_viewstate_le";
inline constexpr char kAttrDisksViewStateForeign[] = "_orc/d_viewstate";
inline constexpr char kAttrDisksColumns[] = "_orc/d_columns_le";
inline constexpr char kAttrDisksColumnsForeign[] = "_orc/d_columns";
inline constexpr char kAttrDisksPoseInfo[] = "_orc/d_pinfo_le";
inline constexpr char kAttrDisksPoseInfoForeign[] = "_orc/d_pinfo";
inline constexpr char kAttrExtendedDisksPoseInfo[] = "_orc/xt_d_pinfo_le";
inline constexpr char kAttrExtendedDisksPoseInfoForeign[] = "_orc/xt_d_pinfo";

// Typed attributes of a folder's window: its frame ('RECT') and workspaces ('LONG').
inline constexpr char kAttrWindowFrame[] = "_orc/windframe";
inline constexpr char kAttrWindowWorkspace[] = "_orc/windwkspc";
inline constexpr char kAttrDisksFrame[] = "_orc/d_windframe";
inline constexpr char kAttrDisksWorkspace[] = "_orc/d_windwkspc";

// The system's attributes: a node's MIME type and preferred application, an
// application's signature, and a node's own large and mini icons.
inline constexpr char kAttrMIMEType[] = "OPAL:TYPE";
inline constexpr char kAttrPreferredApp[] = "OPAL:PREF_APP";
inline constexpr char kAttrAppSignature[] = "OPAL:APP_SIG";
inline constexpr char kAttrLargeIcon[] = "OPAL:L:STD_ICON";
inline constexpr char kAttrMiniIcon[] = "OPAL:M:STD_ICON";

} // namespace YPrivate
