ardour {
  ["type"] = "dsp",
  name = "TVQ Block Positions",
  category = "Utility",
  license = "MIT",
  author = "TVQ-7700 tests",
  description = [[Passes its audio through and keeps, for each run call while the engine
freewheels (as it does for an export), what the processor after it receives: the transport
position, the number of samples, whether the transport rolls, whether it moves (a pre-roll
moves without rolling), and the samples of both channels. In its shared memory: the count
of calls, the frames kept, four integers a call for the first CYCLES calls, then the samples,
each call's left ones and then its right ones, for the first FRAMES frames (the counts go on
past them).]]
}

local CYCLES = 16384
local FRAMES = 1048576
local SAMPLES_AT = 2 + 4 * CYCLES

function dsp_ioconfig ()
  return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
  self:shmem ():allocate (SAMPLES_AT + 2 * FRAMES)
  self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
  for c = 1, #outs do
    if not ins[c]:sameinstance (outs[c]) then
      ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
    end
  end
  if not Session:engine ():freewheeling () then return end
  local shm = self:shmem ()
  local count = shm:atomic_get_int (0)
  local frames = shm:atomic_get_int (1)
  if count < CYCLES then
    local at = 2 + 4 * count
    shm:atomic_set_int (at, Session:transport_sample ())
    shm:atomic_set_int (at + 1, n_samples)
    shm:atomic_set_int (at + 2, Session:transport_rolling () and 1 or 0)
    shm:atomic_set_int (at + 3, Session:transport_speed () ~= 0 and 1 or 0)
  end
  if frames + n_samples <= FRAMES then
    ARDOUR.DSP.copy_vector (shm:to_float (SAMPLES_AT + 2 * frames), ins[1], n_samples)
    ARDOUR.DSP.copy_vector (shm:to_float (SAMPLES_AT + 2 * frames + n_samples), ins[2], n_samples)
  end
  shm:atomic_set_int (1, frames + n_samples)
  shm:atomic_set_int (0, count + 1)
end
