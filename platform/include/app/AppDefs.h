// The message codes of the platform: what the application, loopers, scripting,
// observers, the clipboard and the other kits send, and the field names they
// use. Each code is the big-endian value of its four characters.
#pragma once

#include "support/SupportDefs.h"

// ---- The application and loopers -----------------------------------------

// The command line: int32 "argc", strings "argv" (argc of them), string "cwd".
constexpr uint32 Y_ARGV_RECEIVED = '_ARG';
// Entries to open: entry_refs "refs" (repeated), and what the sender adds.
constexpr uint32 Y_REFS_RECEIVED = '_RRC';
// Sent once, after the first messages, when the application starts to run.
constexpr uint32 Y_READY_TO_RUN = '_RTR';
// Asks a looper or the application to quit; QuitRequested decides. A sender
// that waits gets a reply with bool "result".
constexpr uint32 Y_QUIT_REQUESTED = '_QRQ';
// The application's periodic beat (SetPulseRate).
constexpr uint32 Y_PULSE = '_PUL';
constexpr uint32 Y_ABOUT_REQUESTED = '_ABR';

// ---- Replies ----------------------------------------------------------------

// The reply to a scripting message: "result" (the value or values) and, when
// the request failed, int32 "error".
constexpr uint32 Y_REPLY = 'RPLY';
// What a waiting sender receives when its message is deleted unanswered.
constexpr uint32 Y_NO_REPLY = '_NRP';
// The answer to a message that no handler understood: int32 "error" and
// string "message".
constexpr uint32 Y_MESSAGE_NOT_UNDERSTOOD = '_NUN';

// ---- Scripting --------------------------------------------------------------

// Commands on a property named by the message's specifiers.
constexpr uint32 Y_COUNT_PROPERTIES = 'PCNT';
constexpr uint32 Y_CREATE_PROPERTY = 'PCRT';
constexpr uint32 Y_DELETE_PROPERTY = 'PDEL';
constexpr uint32 Y_EXECUTE_PROPERTY = 'PEXE';
constexpr uint32 Y_GET_PROPERTY = 'PGET';
constexpr uint32 Y_SET_PROPERTY = 'PSET';
// Asks a handler for its suites: strings "suites" and flattened property
// tables "messages" (YPropertyInfo) come back.
constexpr uint32 Y_GET_SUPPORTED_SUITES = 'SUIT';

// Specifier forms: the `what` of a specifier message.
enum {
	Y_NO_SPECIFIER = 0,
	Y_DIRECT_SPECIFIER = 1,        // the property as a whole
	Y_INDEX_SPECIFIER = 2,         // int32 "index"
	Y_REVERSE_INDEX_SPECIFIER = 3, // int32 "index", from the end
	Y_RANGE_SPECIFIER = 4,         // int32 "index" and int32 "range"
	Y_REVERSE_RANGE_SPECIFIER = 5, // the same, from the end
	Y_NAME_SPECIFIER = 6,          // string "name"
	Y_ID_SPECIFIER = 7,            // int32 "id"
	Y_SPECIFIERS_END = 128         // programs number their own forms from here
};

// ---- Observers --------------------------------------------------------------

// An observer notice: int32 "oz:observe_change_what" is the code the observer
// asked for, int32 "oz:observe_orig_what" the `what` of the message given to
// SendNotices, and the rest are that message's fields.
constexpr uint32 Y_OBSERVER_NOTICE_CHANGE = 'NTCH';
constexpr uint32 Y_OBSERVER_OBSERVE_ALL = 0xFFFFFFFF;
#define Y_OBSERVE_WHAT_CHANGE "oz:observe_change_what"
#define Y_OBSERVE_ORIGINAL_WHAT "oz:observe_orig_what"
// Asks a handler to add or remove an observer: messenger "oz:observer" and
// int32 "oz:observe_what" (Y_OBSERVER_OBSERVE_ALL for every code).
constexpr uint32 Y_OBSERVER_START = '_OBS';
constexpr uint32 Y_OBSERVER_STOP = '_OBP';

// ---- Other kits' notices ------------------------------------------------------

// The clipboard changed: string "name" (the clipboard's), int64 "when".
constexpr uint32 Y_CLIPBOARD_CHANGED = 'CLCH';
// Node monitor notices: int32 "opcode" and the opcode's fields.
constexpr uint32 Y_NODE_MONITOR = 'NDMN';
// Live query updates: int32 "opcode" and the entry's fields.
constexpr uint32 Y_QUERY_UPDATE = 'QUPD';
// The MIME database changed.
constexpr uint32 Y_MIME_TYPE_CHANGED = 'MMCH';

// ---- Data, drag and drop, editing ---------------------------------------------

// Data dropped or pasted: "refs" or typed data.
constexpr uint32 Y_SIMPLE_DATA = 'DATA';
constexpr uint32 Y_MIME_DATA = 'MIME';
// An archived object (a replicant) dropped.
constexpr uint32 Y_ARCHIVED_OBJECT = 'ARCV';
constexpr uint32 Y_CANCEL = '_CNC';
constexpr uint32 Y_SAVE_REQUESTED = 'SAVE';
constexpr uint32 Y_SELECT_ALL = 'SALL';
constexpr uint32 Y_COPY = 'COPY';
constexpr uint32 Y_CUT = 'CCUT';
constexpr uint32 Y_PASTE = 'PSTE';
constexpr uint32 Y_UNDO = 'UNDO';

// ---- Controls and invokers ------------------------------------------------------

constexpr uint32 Y_CONTROL_INVOKED = 'CIVK';
constexpr uint32 Y_CONTROL_MODIFIED = 'CMOD';

// ---- Input, as the display posts it to windows ---------------------------------

// int32 "modifiers", int8 "byte", strings "bytes", int32 "key", int32 "raw_char".
constexpr uint32 Y_KEY_DOWN = '_KYD';
constexpr uint32 Y_KEY_UP = '_KYU';
constexpr uint32 Y_UNMAPPED_KEY_DOWN = '_UKD';
constexpr uint32 Y_UNMAPPED_KEY_UP = '_UKU';
// int32 "modifiers", int32 "oz:old_modifiers".
constexpr uint32 Y_MODIFIERS_CHANGED = '_MCH';
// point "where", int32 "buttons", int32 "modifiers", int32 "clicks", int64 "when".
constexpr uint32 Y_MOUSE_DOWN = '_MDN';
constexpr uint32 Y_MOUSE_UP = '_MUP';
constexpr uint32 Y_MOUSE_MOVED = '_MMV';
// float "oz:wheel_delta_x", float "oz:wheel_delta_y".
constexpr uint32 Y_MOUSE_WHEEL_CHANGED = '_MWC';
