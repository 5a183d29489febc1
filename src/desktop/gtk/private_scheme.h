#pragma once

#include <webkit2/webkit2.h>

#include "context/app_context.h"

namespace talvo::desktop {

// Serves the private origin talvo://localhost from the embedded files, with
// their content types and headers. The scheme counts as secure and may be
// fetched with CORS, which module scripts and style sheets need.
void register_private_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace talvo::desktop
