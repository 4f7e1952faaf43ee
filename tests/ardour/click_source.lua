ardour {
  ["type"] = "dsp",
  name = "TVQ Click Source",
  category = "Utility",
  license = "MIT",
  author = "TVQ-7700 tests",
  description = [[In place of its input, while the transport rolls: a click of 96 samples
every EVERY samples of the transport's position from FIRST on, in both channels; silence
otherwise.]]
}

local FIRST = 14400   -- 0.3 s at 48 kHz
local EVERY = 240000  -- 5 s: the echo of one has died away before the next
local LENGTH = 96

function dsp_ioconfig ()
  return { { audio_in = 2, audio_out = 2 } }
end

function dsp_run (ins, outs, n_samples)
  local rolling = Session:transport_rolling ()
  local at = Session:transport_sample ()
  for c = 1, #outs do
    local out = outs[c]:array ()
    for i = 1, n_samples do
      local s = at + i - 1 - FIRST
      local k = s % EVERY
      if rolling and s >= 0 and k < LENGTH then
        out[i] = 0.8 * math.exp (-k / 20) * math.sin (k * 0.9)
      else
        out[i] = 0
      end
    end
  end
end
