// Observer requests (Y_OBSERVER_START, Y_OBSERVER_STOP) are taken by the
// looper before dispatch, so a handler's MessageReceived never has to pass
// them on for watching to work.
#pragma once

class YHandler;
class YMessage;

namespace YAppPrivate {

// Adds or removes the observer the request names; answers a waiting sender.
void handle_observer_request(YHandler* handler, YMessage* request);

} // namespace YAppPrivate
