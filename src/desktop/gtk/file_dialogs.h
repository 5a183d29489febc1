#pragma once

#include "desktop/page_bridge.h"

namespace talvo::desktop {

// "dialog:open" {directory, multiple, title, defaultPath, filters: [{name,
// extensions}]} answers the chosen path, a list of paths with `multiple`, or
// null when cancelled; "dialog:save" {title, defaultPath, filters} a path or
// null; "dialog:message" {title, message, kind: "info" | "warning" | "error"}
// null once closed. Each dialog belongs to the calling window and does not
// hold up the event loop.
void add_dialog_operations(OperationTable& table);

}  // namespace talvo::desktop
