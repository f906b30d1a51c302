// Which archives of replicants may be made in this process. An archive names
// the add-on that holds its class in "add_on"; the layer loads add-ons only
// from its add-on folders, and an archive that names this program (its
// signature or its executable) is made from the program's own classes. The
// same rule is the app kit's instantiate_object's, through the check this kit
// installs there. Internal to the interface kit.
#pragma once

#include <string>

#include "support/SupportDefs.h"

class YMessage;

namespace interface_private {

// A dragger asks the container of its shelf to remove a replicant: pointer
// "replicant" (the replicant's view; only from this process).
constexpr uint32 kRemoveReplicantMessage = '_RRP';

// Installs the rule in instantiate_object (the kit's start does).
void InstallAddOnCheck();

// What this program's replicants name as their add-on: the application's
// signature, or the executable's path when there is no application.
std::string ProgramAddOn();

// A copy of the archive ready for instantiate_object: every archive within it
// (at any depth) checked, and the "add_on" fields that name this program taken
// out. Y_NOT_ALLOWED when one names any other add-on than a file in the
// add-on folders; Y_BAD_DATA for archives nested too deep.
status_t PrepareReplicantArchive(const YMessage& archive, YMessage* prepared);

} // namespace interface_private
