-- The session a musician saves: on each bus tondo with a program chosen from Ardour's preset list,
-- then Mix 0.66, Freeze on and Sync Decay on. Saved, then this process quits.
-- Arguments: folder of these scripts, folder for the session (must not exist), then pairs of
-- bus name and program number.
dofile (arg[1] .. "/tondo_common.lua")
assert (create_session (arg[2], "edits", 48000), "cannot create the session")

local buses = {}
for i = 3, #arg, 2 do
	local _, insert = add_tondo_bus (arg[i])
	buses[#buses + 1] = { name = arg[i], program = tonumber (arg[i + 1]), insert = insert }
end
wait_for_blocks (2)

for _, bus in ipairs (buses) do
	choose_program (bus.insert, bus.program)
end
wait_for_blocks (3)
for _, bus in ipairs (buses) do
	set_parameter (bus.insert, "Mix", 0.66)
	set_parameter (bus.insert, "Freeze", 1)
	set_parameter (bus.insert, "Sync Decay", 1)
end
wait_for_blocks (3)
for _, bus in ipairs (buses) do
	report_values ("before-save", bus.name, bus.insert)
end

Session:save_state ("", false, false, false, false, false)
report ("SAVED", Session:path ())
close_session ()
