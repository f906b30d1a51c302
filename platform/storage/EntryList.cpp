/*
 * Gives YEntryList an out-of-line defaulted destructor and eight reserved methods whose empty
 * bodies do nothing when called.
 */
#include "storage/EntryList.h"

YEntryList::~YEntryList() = default;

void YEntryList::_ReservedEntryList1() {}
void YEntryList::_ReservedEntryList2() {}
void YEntryList::_ReservedEntryList3() {}
void YEntryList::_ReservedEntryList4() {}
void YEntryList::_ReservedEntryList5() {}
void YEntryList::_ReservedEntryList6() {}
void YEntryList::_ReservedEntryList7() {}
void YEntryList::_ReservedEntryList8() {}
