ardour {
  ["type"] = "dsp",
  name = "TVQ Output Recorder",
  category = "Utility",
  license = "MIT",
  author = "TVQ-7700 tests",
  description = [[Passes its audio through and keeps, while the transport rolls, the left
channel of what the processor before it put out. In its shared memory: the frames kept, the
transport's position at the first of them, then the samples, for the first FRAMES frames
(the count goes on past them).]]
}

local FRAMES = 480000 -- 10 s at 48 kHz
local SAMPLES_AT = 2

function dsp_ioconfig ()
  return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
  self:shmem ():allocate (SAMPLES_AT + FRAMES)
  self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
  for c = 1, #outs do
    if not ins[c]:sameinstance (outs[c]) then
      ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
    end
  end
  if not Session:transport_rolling () then return end
  local shm = self:shmem ()
  local frames = shm:atomic_get_int (0)
  if frames == 0 then shm:atomic_set_int (1, Session:transport_sample ()) end
  if frames + n_samples <= FRAMES then
    ARDOUR.DSP.copy_vector (shm:to_float (SAMPLES_AT + frames), ins[1], n_samples)
  end
  shm:atomic_set_int (0, frames + n_samples)
end
