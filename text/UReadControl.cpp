/*
 * A per-thread pointer holds the current control; scopes must end in reverse order on their
 * creating thread.
 */
#include "text/UReadControl.h"

namespace {

thread_local TReadControl* CurrentControl = nullptr;

} // namespace

TReadControlScope::TReadControlScope(TReadControl& control) : FOuter(CurrentControl) {
    CurrentControl = &control;
}

TReadControlScope::~TReadControlScope() {
    CurrentControl = FOuter;
}

TReadControl* TReadControlScope::Current() {
    return CurrentControl;
}
