ardour {
	["type"]    = "dsp",
	name        = "tondo test burst",
	category    = "Utility",
	license     = "MIT",
	author      = "tondo",
	description = [[A 50 ms 440 Hz sine burst at the start of the rolling transport, exact silence everywhere else. The headless Ardour test renders it through tondo to see the tail.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000

function dsp_init (sample_rate)
	rate = sample_rate
end

function dsp_run (ins, outs, n_samples)
	local first = Session:transport_sample ()
	local rolling = Session:transport_rolling ()
	local burst_end = math.floor (rate * 0.05)
	for c = 1, #outs do
		local out = outs[c]:array ()
		for s = 1, n_samples do
			local t = first + s - 1
			if rolling and t >= 0 and t < burst_end then
				out[s] = 0.5 * math.sin (2 * math.pi * 440 * t / rate)
			else
				out[s] = 0
			end
		end
	end
end
