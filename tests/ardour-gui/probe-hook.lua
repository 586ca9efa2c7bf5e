ardour {
	["type"]    = "EditorHook",
	name        = "tondo GUI test probe",
	description = "Ten times a second, writes what Ardour's GUI holds: whether the transport rolls, and the value of each of tondo's controls as Ardour shows it",
}

-- The GUI test installs this as a callback hook in the private ui_scripts file, with the output
-- path as the parameter "out". The file is written whole and renamed into place, so a reader never
-- sees half of it. Lines:
--   rolling 0|1
--   control <parameter index> <value Ardour's control holds>
--   automation <parameter index> <automation mode> <points on its lane> (controls whose mode is
--                                 not Off only)
-- Commands the test leaves in "<out>.cmd" (renamed into place) are run once and the file removed:
--   action <group> <name>         an action of Ardour's GUI, as a menu item or shortcut runs it
--   set <parameter index> <value> sets tondo's control as Ardour's generic controls do
--   preset <label>                loads tondo's preset of that label, as Ardour's preset menu does
--   save-preset <label>           saves tondo's state as a user preset of that label, as Ardour's
--                                 "Save Preset" does
--   automation <parameter index> <Off|Play|Write|Touch|Latch>
--                                 sets the automation mode of tondo's control, as its lane's
--                                 mode button does
--   lane <parameter index>        gives tondo's control a flat automation lane at its current
--                                 value over the session's first hour, as an earlier pass would

function signals ()
	return LuaSignal.Set():add ({[LuaSignal.LuaTimerDS] = true})
end

function factory (params)
	local out = params["out"]

	local function tondo_insert ()
		for route in Session:get_routes ():iter () do
			local i = 0
			while true do
				local proc = route:nth_plugin (i)
				if proc:isnil () then break end
				if proc:display_name () == "tondo" then return proc end
				i = i + 1
			end
		end
		return nil
	end

	-- Ardour's control of tondo's parameter with that index (nil when there is none).
	local function control_of (proc, index)
		local control = proc:to_automatable ():automation_control (
			Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
		if control:isnil () then return nil end
		return control
	end

	local function run_commands (proc)
		local file = io.open (out .. ".cmd", "r")
		if not file then return end
		local commands = file:read ("a")
		file:close ()
		os.remove (out .. ".cmd")
		for line in commands:gmatch ("[^\n]+") do
			local group, name = line:match ("^action (%S+) (%S+)$")
			local index, value = line:match ("^set (%d+) (%S+)$")
			local label = line:match ("^preset (.+)$")
			local saved_label = line:match ("^save%-preset (.+)$")
			local automated, mode = line:match ("^automation (%d+) (%a+)$")
			local laned = line:match ("^lane (%d+)$")
			if group then
				Editor:access_action (group, name)
			elseif index and proc then
				local control = control_of (proc, tonumber (index))
				if control then
					control:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
				end
			elseif label and proc then
				local plugin = proc:to_insert ():plugin (0)
				local preset = plugin:preset_by_label (label)
				if preset and preset.valid then plugin:load_preset (preset) end
			elseif saved_label and proc then
				proc:to_insert ():plugin (0):save_preset (saved_label)
			elseif laned and proc then
				local control = control_of (proc, tonumber (laned))
				local list = ARDOUR.LuaAPI.plugin_automation (proc, tonumber (laned))
				if control and not list:isnil () then
					local value = control:get_value ()
					list:clear_list ()
					list:add (Temporal.timepos_t (0), value, false, true)
					list:add (Temporal.timepos_t (Session:nominal_sample_rate () * 3600), value, false, true)
				end
			elseif automated and proc and ARDOUR.AutoState[mode] then
				local control = control_of (proc, tonumber (automated))
				if control then control:set_automation_state (ARDOUR.AutoState[mode]) end
			end
		end
	end

	return function (signal, ref, ...)
		if signal ~= LuaSignal.LuaTimerDS or not out then return end
		run_commands (tondo_insert ())
		local lines = { "rolling " .. (Session:transport_rolling () and "1" or "0") }
		local proc = tondo_insert ()
		if proc then
			local plugin = proc:to_insert ():plugin (0)
			for i = 0, plugin:parameter_count () - 1 do
				local control = control_of (proc, i)
				if control then
					lines[#lines + 1] = string.format ("control %d %.6f", i, control:get_value ())
					local state = control:automation_state ()
					if state ~= ARDOUR.AutoState.Off then
						local list = ARDOUR.LuaAPI.plugin_automation (proc, i)
						lines[#lines + 1] = string.format ("automation %d %d %d", i, state,
							list:isnil () and 0 or list:size ())
					end
				end
			end
		end
		local file = io.open (out .. ".part", "w")
		if not file then return end
		file:write (table.concat (lines, "\n") .. "\n")
		file:close ()
		os.rename (out .. ".part", out)
	end
end
