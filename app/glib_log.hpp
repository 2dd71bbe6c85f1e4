#pragma once
// Routes GLib's own log records (GLib, GTK, WebKit) into our logger, under
// the filter of every other event, with the record's domain as target.

namespace vandorelle {

void route_glib_logs();

}  // namespace vandorelle
