// The viewer's own procedures.
