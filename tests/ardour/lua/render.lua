-- Renders a 50 ms burst through tondo on a bus and exports the master to a WAV file: the file
-- shows what follows the burst. Ardour 7.3's export is only safe once per process.
-- Arguments: folder of these scripts, folder for the session (must not exist), export folder,
-- seconds to render.
dofile (arg[1] .. "/tondo_common.lua")
assert (create_session (arg[2], "render", 48000), "cannot create the session")

local bus, _ = add_tondo_bus ("Verb")
local burst = ARDOUR.LuaAPI.new_luaproc (Session, "tondo test burst")
assert (not burst:isnil (), "the burst generator script is not installed")
assert (bus:add_processor_by_index (burst, 0, nil, true) == 0, "cannot add the burst generator")
wait_for_blocks (2)

local export = Session:simple_export ()
export:set_folder (arg[3])
export:set_name ("tail")
export:set_range (0, math.floor (tonumber (arg[4]) * Session:nominal_sample_rate ()))
assert (export:check_outputs (), "nothing to export: the master bus has no outputs")
report ("EXPORTED", tostring (export:run_export ()))
close_session ()
