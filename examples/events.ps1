# Hears what happens to a Quenlow pop-up from PowerShell (Windows PowerShell
# 5.1 or PowerShell 7). The DLL's bitness must match the shell's.
# Register-ObjectEvent queues each event of the object; every event names
# its pop-up by the number ShowPopup returned. The loop dispatches the
# thread's window messages (the pop-up moves and its events arrive through
# them) and reads the queue until the pop-up has closed. A queued event
# cannot answer LinkClicked's Handled, so links open as usual.
$display = New-Object -ComObject Quenlow.Display
foreach ($name in 'Shown', 'Clicked', 'LinkClicked', 'Closed') {
    Register-ObjectEvent -InputObject $display -EventName $name -SourceIdentifier "Quenlow.$name" | Out-Null
}
$display.Icon = 3
$display.Header = "Build succeeded"
$display.Body = "Pipeline <b>nightly</b> finished. <a href=`"https://example.com/build`">Details</a>"
$display.DisplayTimeSeconds = 8
$number = $display.ShowPopup()

Add-Type -AssemblyName System.Windows.Forms
$closed = $false
while (-not $closed) {
    [System.Windows.Forms.Application]::DoEvents()
    foreach ($e in @(Get-Event -ErrorAction SilentlyContinue | Where-Object SourceIdentifier -like 'Quenlow.*')) {
        $popup = $e.SourceArgs[0]
        switch ($e.SourceIdentifier) {
            'Quenlow.Shown' { "pop-up $popup is on screen" }
            'Quenlow.Clicked' { "pop-up $popup was clicked" }
            'Quenlow.LinkClicked' { "pop-up ${popup}: link $($e.SourceArgs[1])" }
            # Reason: 1 display time, 2 close image, 3 a newer pop-up, 4 thread ending
            'Quenlow.Closed' {
                "pop-up $popup closed ($($e.SourceArgs[1]))"
                if ($popup -eq $number) { $closed = $true }
            }
        }
        Remove-Event -EventIdentifier $e.EventIdentifier
    }
    Start-Sleep -Milliseconds 20
}
foreach ($name in 'Shown', 'Clicked', 'LinkClicked', 'Closed') { Unregister-Event -SourceIdentifier "Quenlow.$name" }
