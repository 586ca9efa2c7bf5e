-- Helpers shared by the headless Ardour scripts. Every result goes to stdout as one line
-- "TONDO<TAB>KIND<TAB>field<TAB>..." that the driver parses; the driver makes all judgements.

-- tondo's VST3 class ID, as in run_ardour_test.py.
TONDO_UID = "ABCDEF019182FAEB4F72766B546E646F"

function report (...)
	print (table.concat ({ "TONDO", ... }, "\t"))
end

-- The URI under which Ardour lists factory program n of a VST3 plug-in.
function program_uri (n)
	return string.format ("VST3-P:%s:%04d", TONDO_UID, n)
end

-- Adds one tondo instance as the first plug-in of a route (bus or track); returns the plug-in insert.
function add_tondo_to (route)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, "tondo", ARDOUR.PluginType.VST3, "")
	assert (not proc:isnil (), "Ardour cannot instantiate tondo (scan cache stale or plug-in missing)")
	assert (route:add_processor_by_index (proc, 0, nil, true) == 0, "cannot add tondo to " .. route:name ())
	return proc:to_insert ()
end

-- A new bus holding one tondo instance; returns the bus and the plug-in insert.
function add_tondo_bus (name)
	local bus = Session:new_audio_route (2, 2, nil, 1, name, ARDOUR.PresentationInfo.Flag.AudioBus,
	                                     ARDOUR.PresentationInfo.max_order):front ()
	assert (not bus:isnil (), "no bus")
	return bus, add_tondo_to (bus)
end

function tondo_insert_on (bus_name)
	local bus = Session:route_by_name (bus_name)
	assert (not bus:isnil (), "no bus " .. bus_name)
	local proc = bus:nth_plugin (0)
	assert (not proc:isnil (), "no plug-in on " .. bus_name)
	return proc:to_insert ()
end

function parameter_index (insert, label)
	local plugin = insert:plugin (0)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == label then
			return i
		end
	end
	error ("tondo has no parameter labelled " .. label)
end

-- Sets a parameter the way Ardour's generic controls do: through its automation control.
function set_parameter (insert, label, value)
	local control = insert:to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, parameter_index (insert, label)), false)
	control:set_value (value, PBD.GroupControlDisposition.NoGroup)
end

-- Reports Ardour's own values of every parameter (what its generic controls show and what it saves).
function report_values (tag, subject, insert)
	local plugin = insert:plugin (0)
	local fields = {}
	for i = 0, plugin:parameter_count () - 1 do
		local value = ARDOUR.LuaAPI.get_plugin_insert_param (insert, i, false)
		fields[#fields + 1] = string.format ("%s=%.6f", plugin:parameter_label (i), value)
	end
	report ("VALUES", tag, subject, table.concat (fields, ";"))
end

-- Chooses factory program n from Ardour's preset list, as its preset menu does.
function choose_program (insert, n)
	local plugin = insert:plugin (0)
	local preset = plugin:preset_by_uri (program_uri (n))
	assert (preset and preset.valid, "Ardour lists no preset " .. program_uri (n))
	assert (plugin:load_preset (preset), "Ardour failed to load preset " .. program_uri (n))
end

-- Waits until the engine has run at least `blocks` more process cycles, so anything a plug-in
-- sends back after a block has reached Ardour. Fails after 20 seconds.
function wait_for_blocks (blocks)
	local target = AudioEngine:processed_samples () + blocks * Session:get_block_size ()
	local waited = 0
	while AudioEngine:processed_samples () < target do
		assert (waited < 20, "the engine stopped processing")
		sleep (0.01)
		waited = waited + 0.01
	end
end
