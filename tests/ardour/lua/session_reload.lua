-- Opens the saved session in a new Ardour process and reports Ardour's values once the plug-ins
-- have run, so anything they send back after loading has arrived; then saves a snapshot.
-- Arguments: folder of these scripts, session folder, then the bus names.
dofile (arg[1] .. "/tondo_common.lua")
assert (load_session (arg[2], "edits"), "cannot load the session")

wait_for_blocks (8)
for i = 3, #arg do
	report_values ("reloaded", arg[i], tondo_insert_on (arg[i]))
end

-- A snapshot "reloaded" holds each plug-in's own state as it is now.
Session:save_state ("reloaded", false, false, false, false, false)
close_session ()
