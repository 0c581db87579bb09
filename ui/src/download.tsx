import "./styles/app.css";
import "./toolkit/theme";
import { createRoot } from "react-dom/client";
import { DownloadPage } from "./clientUpdate";

// No language provider here: the download page always shows the default language.
createRoot(document.getElementById("root")!).render(<DownloadPage />);
