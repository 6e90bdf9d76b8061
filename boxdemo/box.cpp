// The demo's own procedures.
