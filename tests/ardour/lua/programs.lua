-- Ardour's view of tondo: the plug-in as Ardour's plug-in manager lists it, its factory programs
-- in Ardour's preset list, and Ardour's own parameter values after each program is chosen there.
-- Arguments: folder of these scripts, folder for the session (must not exist).
dofile (arg[1] .. "/tondo_common.lua")
assert (create_session (arg[2], "programs", 48000), "cannot create the session")

for info in ARDOUR.LuaAPI.list_plugins ():iter () do
	if info.type == ARDOUR.PluginType.VST3 and info.unique_id == TONDO_UID then
		report ("PLUGIN", info.name, info.creator, info.category, info.unique_id)
	end
end

local _, insert = add_tondo_bus ("Verb")
local plugin = insert:plugin (0)
for n = 0, 8 do
	local preset = plugin:preset_by_uri (program_uri (n))
	if preset and preset.valid then
		report ("PRESET", n, preset.label)
	end
end

-- Read right after the choice and again once blocks have run, so a value the plug-in sends back
-- late would show. The engine keeps running, so now and then a block may fall between the
-- choice and the first read; the deactivated plug-in further down leaves no such gap.
wait_for_blocks (2)
for n = 0, 7 do
	choose_program (insert, n)
	report_values ("active-at-once", n, insert)
	wait_for_blocks (3)
	report_values ("active-after-blocks", n, insert)
end

-- Choosing the program that is already chosen, after an edit, loads it again.
set_parameter (insert, "Mix", 0.9)
wait_for_blocks (3)
choose_program (insert, 7)
report_values ("rechosen-at-once", 7, insert)
wait_for_blocks (3)
report_values ("rechosen-after-blocks", 7, insert)

-- A deactivated plug-in runs no blocks at all: whatever Ardour shows must come straight from
-- the choice.
insert:deactivate ()
for _, n in ipairs ({ 5, 1, 6, 0, 4, 2, 3 }) do
	choose_program (insert, n)
	report_values ("inactive-at-once", n, insert)
end

-- A host edit made right after the choice, before the plug-in runs again, is what stays.
choose_program (insert, 2)
set_parameter (insert, "Mix", 0.66)
insert:activate ()
wait_for_blocks (3)
report_values ("edited-after-choice", 2, insert)

close_session ()
