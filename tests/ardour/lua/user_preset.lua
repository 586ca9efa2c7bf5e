-- A user preset in Ardour: tondo edited, the state saved with Ardour's "save preset", other values
-- set, then the saved preset loaded from Ardour's preset list. Reports Ardour's values before the
-- save, and after the load at once and once blocks have run; then saves the session.
-- Arguments: folder of these scripts, folder for the session (must not exist), preset name, then
-- pairs of parameter label and value saved in the preset.
dofile (arg[1] .. "/tondo_common.lua")
assert (create_session (arg[2], "presets", 48000), "cannot create the session")

local _, insert = add_tondo_bus ("Verb")
local plugin = insert:plugin (0)
local name = arg[3]
wait_for_blocks (2)

local saved = {}
for i = 4, #arg, 2 do
	saved[#saved + 1] = { label = arg[i], value = tonumber (arg[i + 1]) }
	set_parameter (insert, arg[i], tonumber (arg[i + 1]))
end
wait_for_blocks (3)
report_values ("saved", name, insert)
local record = plugin:save_preset (name)
report ("SAVED", record.uri, tostring (record.user))

-- Every saved value moved elsewhere before the load.
for _, edit in ipairs (saved) do
	set_parameter (insert, edit.label, edit.value > 0.5 and 0 or 1)
end
wait_for_blocks (3)

local preset = plugin:preset_by_label (name)
assert (preset and preset.valid, "Ardour lists no preset " .. name)
-- Flushed first: should the load never return, the driver still sees how far the step came.
report ("LOADING", preset.uri)
io.stdout:flush ()
assert (plugin:load_preset (preset), "Ardour failed to load preset " .. name)
report_values ("loaded-at-once", name, insert)
wait_for_blocks (3)
report_values ("loaded-after-blocks", name, insert)

-- The session holds the plug-in's own state as it is now.
Session:save_state ("", false, false, false, false, false)
close_session ()
