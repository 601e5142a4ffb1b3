// The page side of the driver manager's window: the window stages these calls before the page's own scripts run.
var vlORBManager = {
    appName: "",
    setAppName: function (name) {
        vlORBManager.appName = name;
        document.querySelectorAll(".app-name").forEach(function (node) { node.textContent = name; });
    },
    setAppIcon: function (icon256, icon512) {
        document.querySelectorAll("img.app-icon").forEach(function (node) {
            node.src = "data:image/png;base64," + icon256;
            node.srcset = "data:image/png;base64," + icon256 + " 1x, data:image/png;base64," + icon512 + " 2x";
        });
    },
    addConflictedApp: function (name, icon128, icon256) {
        var list = document.getElementById("conflicted-apps");
        if (!list) return;
        var item = document.createElement("li");
        if (icon128) {
            var image = document.createElement("img");
            image.src = "data:image/png;base64," + icon128;
            if (icon256) image.srcset = "data:image/png;base64," + icon128 + " 1x, data:image/png;base64," + icon256 + " 2x";
            item.appendChild(image);
        }
        item.appendChild(document.createTextNode(name));
        list.appendChild(item);
    },
    setExtraAppsList: function (names) {
        var extra = document.getElementById("extra-apps");
        if (extra) extra.textContent = "Also used by " + names + ".";
    }
};
