# Shows a Quenlow pop-up from PowerShell (Windows PowerShell 5.1 or PowerShell 7).
# The DLL's bitness must match the shell's: out\x64 for a 64-bit shell, out\x86 for 32-bit.
# A pop-up needs its thread to dispatch window messages; PowerShell's own
# console does not, so the example waits in a Windows Forms message loop.
$display = New-Object -ComObject Quenlow.Display
$display.Icon = 3
$display.Header = "Build succeeded"
$display.Body = "Pipeline <b>nightly</b> finished in 4 min 12 s."
$display.DisplayTimeSeconds = 5
$display.Popup()

Add-Type -AssemblyName System.Windows.Forms
$until = (Get-Date).AddSeconds(7)
while ((Get-Date) -lt $until) {
    [System.Windows.Forms.Application]::DoEvents()
    Start-Sleep -Milliseconds 20
}
